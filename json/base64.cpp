/*
 * Encodes bytes to Base64 text and decodes it back. Decoding looks up each input byte in a
 * 256-entry class table, gathers four 6-bit values into a 24-bit group, and writes three bytes per
 * group; it stops early at padding or a NUL. decode_or_report turns any failure into empty output
 * and records the error through HTP_SetLastError. Encoding builds its output in a local string and
 * then moves it into place, so the in-place forms can pass one string as both input and output.
 */
#include "json/base64.h"

#include <array>

#include "foundation/http_state.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

enum : std::uint8_t { kSkip = 64, kPad = 65, kEnd = 66, kBad = 67 };

// Byte -> 0..63 for the alphabet, else its class.
constexpr std::array<std::uint8_t, 256> kDecode = [] {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kBad;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  // Codes 1 to 32 include space, tab, CR and LF, so line-wrapped input decodes.
  for (int c = 1; c <= 32; ++c) t[c] = kSkip;
  t['='] = kPad;
  t[0] = kEnd;
  return t;
}();

constexpr std::uint32_t kErrorInvalidData = 13;

// After the end of the data only blanks, NULs and padding may follow.
bool only_trailer(std::string_view rest) {
  for (char c : rest) {
    std::uint8_t v = kDecode[static_cast<unsigned char>(c)];
    if (v != kSkip && v != kPad && v != kEnd) return false;
  }
  return true;
}

bool decode(std::string_view text, std::string& out) {
  out.clear();
  // The prefix is dropped only when the text also contains "base64,"; decoding then resumes right
  // after that marker.
  if (text.substr(0, 5) == "data:") {
    std::string_view::size_type at = text.find("base64,");
    if (at != std::string_view::npos) text.remove_prefix(at + 7);
  }
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t quad = 0;
  int n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint8_t v = kDecode[static_cast<unsigned char>(text[i])];
    if (v < 64) {
      // Example: "QUJD" gives the values 16, 20, 9 and 3, so quad becomes 0x414243, which yields
      // the bytes "ABC".
      quad = quad << 6 | v;
      if (++n == 4) {
        out.push_back(static_cast<char>(quad >> 16));
        out.push_back(static_cast<char>(quad >> 8));
        out.push_back(static_cast<char>(quad));
        quad = 0;
        n = 0;
      }
      continue;
    }
    if (v == kSkip) continue;
    if (v == kPad) {
      if (n < 2) return false;  // padding can only end a group of two or three
      // Two values carry 12 bits, whose top 8 form one byte; three values carry 18 bits, giving
      // two bytes with 2 bits to spare. "QQ==" leaves quad at 1040, and 1040 >> 4 is 65, "A".
      if (n == 2) out.push_back(static_cast<char>(quad >> 4));
      if (n == 3) {
        out.push_back(static_cast<char>(quad >> 10));
        out.push_back(static_cast<char>(quad >> 2));
      }
      return only_trailer(text.substr(i + 1));
    }
    if (v == kEnd) return n == 0 && only_trailer(text.substr(i + 1));
    return false;
  }
  // Input that ends mid-group without padding is refused.
  return n == 0;
}

std::string decode_or_report(std::string_view text) {
  std::string out;
  if (!decode(text, out)) {
    out.clear();
    HTP_SetLastError("HTP_Decode_Base64", kErrorInvalidData, "", "");
  }
  return out;
}

}  // namespace

std::int32_t HTP_Encode_Base64(std::string_view bytes, std::int32_t line_length, std::string& encoded) {
  if (bytes.empty()) {
    encoded.clear();
    return 0;
  }
  // Built aside, so `bytes` may be a view of `encoded` itself.
  std::size_t per_line = line_length <= 0 ? 0 : (line_length / 4 < 1 ? 1 : static_cast<std::size_t>(line_length / 4));
  std::size_t groups = (bytes.size() + 2) / 3;
  std::string out;
  out.reserve(groups * 4 + (per_line ? groups / per_line * 2 : 0));
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0, in_line = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = static_cast<std::uint32_t>(p[i]) << 16 | static_cast<std::uint32_t>(p[i + 1]) << 8 | p[i + 2];
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
    // The break is written only when more input follows, so the text never ends in CR LF.
    if (per_line && ++in_line == per_line && i + 3 < bytes.size()) {
      out += "\r\n";
      in_line = 0;
    }
  }
  std::size_t rest = bytes.size() - i;
  // One leftover byte gives two characters plus "=="; two leftover bytes give three characters
  // plus "=".
  if (rest) {
    std::uint32_t v = static_cast<std::uint32_t>(p[i]) << 16 | (rest == 2 ? static_cast<std::uint32_t>(p[i + 1]) << 8 : 0);
    out.push_back(kAlphabet[v >> 18]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  encoded = std::move(out);
  return static_cast<std::int32_t>(encoded.size());
}

void HTP_Encode_Base64InPlace(std::string& text, std::int32_t line_length) {
  std::string encoded;
  HTP_Encode_Base64(text, line_length, encoded);
  text = std::move(encoded);
}

std::string HTP_Decode_Base64(std::string_view text) { return decode_or_report(text); }

void HTP_Decode_Base64InPlace(std::string& text) { text = decode_or_report(text); }
