// An independent look for a key in what the key's hiding handed out, for the
// harnesses that check it: the key and, when it holds percent escapes, the
// key they decode to (each of 8 characters or more), looked for in the text
// as it is, JSON-unescaped by the tolerant unescaper the clients read answers
// with, and percent-decoded (with and without "+" read as a blank). A byte
// text is read both as UTF-8 and as ANSI.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/encoding.h"
#include "platform/codepage.h"

namespace fuzz_key {

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline std::string PercentDecoded(std::string_view bytes, bool plus_is_blank) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '%' && i + 2 < bytes.size() && HexValue(bytes[i + 1]) >= 0 && HexValue(bytes[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(bytes[i + 1]) * 16 + HexValue(bytes[i + 2]));
      i += 2;
    } else {
      out += plus_is_blank && bytes[i] == '+' ? ' ' : bytes[i];
    }
  }
  return out;
}

inline std::vector<std::u16string> Values(std::string_view key) {
  std::vector<std::u16string> values;
  if (key.size() < 8) return values;
  values.push_back(PLT_AnsiToUtf16(key));
  const std::string decoded = PercentDecoded(key, false);
  if (decoded != key) {
    std::u16string value = PLT_Utf8ToUtf16(decoded);
    if (PLT_Utf16ToUtf8(value) != decoded) value = PLT_AnsiToUtf16(decoded);
    if (value.size() >= 8) values.push_back(value);
  }
  return values;
}

// Whether a form of the key is in the text.
inline bool Shown(std::u16string_view text, std::string_view key) {
  const std::vector<std::u16string> values = Values(key);
  if (values.empty()) return false;
  const std::string utf8 = PLT_Utf16ToUtf8(text);
  const std::u16string views[] = {std::u16string(text), INT_JsonUnescapeW(text),
                                  PLT_Utf8ToUtf16(PercentDecoded(utf8, false)),
                                  PLT_Utf8ToUtf16(PercentDecoded(utf8, true))};
  for (const std::u16string& view : views)
    for (const std::u16string& value : values)
      if (view.find(value) != std::u16string::npos) return true;
  return false;
}

inline bool Shown(std::string_view bytes, std::string_view key) {
  return Shown(PLT_Utf8ToUtf16(bytes), key) || Shown(PLT_AnsiToUtf16(bytes), key);
}

// Where the longest end of the text begins that is the key's first
// characters as they are (some, not all): what a body that broke off
// inside the key ends in; text.size() when none is, or when the key is not
// one of printable ASCII without "*" of 8 characters or more. A body cut
// there keeps nothing of such a beginning.
inline std::size_t OpenBeginning(std::string_view text, std::string_view key) {
  if (key.size() < 8 || key.find('*') != std::string_view::npos) return text.size();
  for (char c : key)
    if (c < 0x20 || c > 0x7E) return text.size();
  for (std::size_t n = std::min(key.size() - 1, text.size()); n > 0; --n)
    if (text.ends_with(key.substr(0, n))) return text.size() - n;
  return text.size();
}

}  // namespace fuzz_key
