#include "json/encoding.h"


#include "json/escape_internal.h"
#include "platform/codepage.h"

namespace {

constexpr char16_t kHexUpper[] = u"0123456789ABCDEF";

int hex_digit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// Unescapes in[0..n) into out, which may be in itself (the output never runs
// ahead of the input); returns the output length.
std::size_t unescape_into(const char16_t* in, std::size_t n, char16_t* out) {
  std::size_t o = 0, i = 0;
  while (i < n) {
    char16_t c = in[i++];
    if (c != u'\\') {
      out[o++] = c;
      continue;
    }
    if (i >= n) break;  // a lone backslash at the end is dropped
    char16_t e = in[i++];
    switch (e) {
      case u'b': out[o++] = 8; break;
      case u'f': out[o++] = 12; break;
      case u'n': out[o++] = 10; break;
      case u'r': out[o++] = 13; break;
      case u't': out[o++] = 9; break;
      case u'u':
        if (i + 4 <= n && hex_digit(in[i]) >= 0 && hex_digit(in[i + 1]) >= 0 &&
            hex_digit(in[i + 2]) >= 0 && hex_digit(in[i + 3]) >= 0) {
          out[o++] = static_cast<char16_t>(INT_HexWordValue(in + i));
          i += 4;
        } else {
          out[o++] = u'u';
        }
        break;
      default: out[o++] = e; break;
    }
  }
  return o;
}

}  // namespace

std::u16string INT_Utf8ToWstr(std::string_view utf8) { return PLT_Utf8ToUtf16(utf8); }

std::u16string INT_Utf8ToWstr_Checked(std::string_view utf8) { return PLT_Utf8ToUtf16(utf8); }

void INT_Utf8ToWstrOut(std::string_view utf8, std::u16string& out) {
  out.clear();
  out = PLT_Utf8ToUtf16(utf8);
}

std::string INT_WstrToUtf8(std::u16string_view text) { return PLT_Utf16ToUtf8(text); }

std::string INT_WstrToUtf8_Checked(std::u16string_view text) { return PLT_Utf16ToUtf8(text); }

void INT_WstrToUtf8Out(std::u16string_view text, std::string& out) {
  out.clear();
  out = PLT_Utf16ToUtf8(text);
}

std::u16string INT_AnsiToWstr(std::string_view ansi) { return PLT_AnsiToUtf16(ansi); }

std::u16string INT_AcpToWstr(std::string_view ansi) { return PLT_AnsiToUtf16(ansi); }

std::string INT_WstrToAnsi(std::u16string_view text) { return PLT_Utf16ToAnsi(text); }

std::string INT_WstrToAcp(std::u16string_view text) { return PLT_Utf16ToAnsi(text); }

std::string INT_WstrToByteString(std::u16string_view text) {
  std::string out(text.size() * 2, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    out[2 * i] = static_cast<char>(text[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return out;
}

std::u16string INT_ByteStringToWstr(std::string_view bytes) {
  std::u16string out(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return out;
}

std::u16string INT_JsonEscapeW(std::u16string_view text, std::int32_t escape_slash) {
  std::u16string out;
  JsonAppendEscaped(out, text, escape_slash != 0);
  return out;
}

void INT_JsonEscapeInPlaceW(std::u16string& text, std::int32_t escape_slash) {
  text = INT_JsonEscapeW(text, escape_slash);
}

std::string INT_JsonEscapeUtf8(std::string_view utf8) {
  return INT_WstrToUtf8_Checked(INT_JsonEscapeW(INT_Utf8ToWstr_Checked(utf8), 0));
}

std::u16string INT_JsonUnescapeW(std::u16string_view text) {
  std::u16string out(text.size(), u'\0');
  out.resize(unescape_into(text.data(), text.size(), out.data()));
  return out;
}

std::size_t INT_JsonUnescapeInPlace(char16_t* text, std::size_t n) { return unescape_into(text, n, text); }

void INT_JsonUnescapeInPlaceW(std::u16string& text) {
  std::size_t n = unescape_into(text.data(), text.size(), text.data());
  if (n < text.size()) text.resize(n);
}

std::string INT_JsonUnescapeUtf8(std::string_view utf8) {
  return INT_WstrToUtf8_Checked(INT_JsonUnescapeW(INT_Utf8ToWstr_Checked(utf8)));
}

void INT_BuildJsonEscapeClassTable(std::vector<std::uint8_t>& table) {
  if (!table.empty()) return;
  table.assign(65536, 5);
  for (int c = 32; c < 127; ++c) table[c] = 0;
  for (int c : {0x22, 0x5C, 8, 9, 10, 12, 13}) table[c] = 1;
}

std::int32_t INT_IsHexString(std::string_view text) {
  if (text.empty()) return 0;
  for (char c : text)
    if (hex_digit(static_cast<unsigned char>(c)) < 0) return 0;
  return 1;
}

std::int32_t INT_HexWordValue(const char16_t* digits) {
  std::int32_t value = 0;
  for (int k = 0; k < 4; ++k) {
    char16_t c = digits[k];
    int d = c <= u'9' ? c - u'0' : c <= u'F' ? c - u'A' + 10 : c - u'a' + 10;
    value = value * 16 + d;
  }
  return value;
}

std::u16string INT_WstrToHexCodes(std::u16string_view text) {
  std::u16string out;
  if (text.empty()) return out;
  out.reserve(text.size() * 5 - 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i) out.push_back(u' ');
    char16_t c = text[i];
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHexUpper[(c >> shift) & 0xF]);
  }
  return out;
}
