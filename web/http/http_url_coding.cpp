/*
 * Percent-encodes UTF-16 text through its UTF-8 bytes and decodes escapes back to bytes or to
 * UTF-16. Encoding escapes every byte outside the unreserved set, so a space becomes %20 and is
 * never written as "+".
 */
#include "web/http/http_url_coding.h"

#include "json/encoding.h"

namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string HTP_UrlEncode(std::u16string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string bytes = INT_WstrToUtf8(text);
  std::string out;
  // Worst case: every byte becomes three characters.
  out.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string HTP_UrlDecodeBytes(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs two hex digits after the "%"; for example "%41" gives "A", while a trailing "%4" or a
    // "%zz" is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

std::u16string HTP_UrlDecode(std::string_view text) { return INT_Utf8ToWstr(HTP_UrlDecodeBytes(text)); }
