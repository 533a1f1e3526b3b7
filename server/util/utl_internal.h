// Helpers the UTL_ files share; not part of the server's interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/util/utl_file_format.h"

namespace utl {

// Windows' "file too large": a file longer than a reader's bound.
inline constexpr std::uint32_t kWinFileTooLarge = 223;

// Records the calling thread's last file error number (UTL_LastFileError).
void SetLastFileError(std::int32_t number);
// Records the file error number of a Windows error code and answers it.
std::int32_t FailWith(std::uint32_t win_code);

// Every occurrence of `from` (not empty) replaced, left to right.
template <class C>
std::basic_string<C> ReplaceAll(std::basic_string_view<C> s, std::basic_string_view<C> from,
                                std::basic_string_view<C> to) {
  std::basic_string<C> out;
  out.reserve(s.size());
  std::size_t pos = 0;
  for (std::size_t hit; (hit = s.find(from, pos)) != s.npos; pos = hit + from.size()) {
    out.append(s.substr(pos, hit - pos));
    out.append(to);
  }
  out.append(s.substr(pos));
  return out;
}

// "/" as "\".
inline std::u16string Backslashes(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out)
    if (c == u'/') c = u'\\';
  return out;
}

// "CRLF" when the text holds CR LF, else "LF" when it holds LF, else "CRLF".
template <class C>
std::u16string LineEndingOf(std::basic_string_view<C> text) {
  const C crlf[] = {C('\r'), C('\n')};
  if (text.find(std::basic_string_view<C>(crlf, 2)) != text.npos) return u"CRLF";
  if (text.find(C('\n')) != text.npos) return u"LF";
  return u"CRLF";
}


// The encoding code that a file's first bytes show: 3 after FF FE, 2 after
// EF BB BF; without a mark 4 when `guess_utf16` is set and the bytes look
// like UTF-16LE, else 5.
inline std::int32_t EncodingOf(std::string_view head, bool guess_utf16) {
  if (head.starts_with("\xFF\xFE")) return UTL_kEncUtf16Bom;
  if (head.starts_with("\xEF\xBB\xBF")) return UTL_kEncUtf8Bom;
  return guess_utf16 && UTL_LooksUtf16WithoutMark(head) ? UTL_kEncUtf16NoBom : UTL_kEncBytes;
}

// The length of the byte-order mark of an encoding code; 0 without one.
inline std::size_t MarkLength(std::int32_t code) {
  return code == UTL_kEncUtf16Bom ? 2 : code == UTL_kEncUtf8Bom ? 3 : 0;
}

inline bool IsUtf16(std::int32_t code) { return code == UTL_kEncUtf16Bom || code == UTL_kEncUtf16NoBom; }

// Every CR LF and lone CR as LF, then every LF as CR LF.
template <class C>
std::basic_string<C> CrLfLineEnds(std::basic_string_view<C> text) {
  std::basic_string<C> out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == C('\r') && i + 1 < text.size() && text[i + 1] == C('\n')) ++i;
    if (text[i] == C('\r') || text[i] == C('\n')) {
      out += C('\r');
      out += C('\n');
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace utl
