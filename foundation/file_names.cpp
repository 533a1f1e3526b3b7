/*
 * Turns a text into a lower-case extension with its dot. A bare ".ext" or "ext" of one to five
 * ASCII letters or digits, without separators, is taken whole. Anything else takes the part from
 * the last dot, unless a backslash or colon comes after that dot. Examples: "TXT" gives ".txt",
 * "Report.TXT" gives ".txt", and "a.b\file" gives "".
 */
#include "foundation/file_names.h"

#include "foundation/text_ascii.h"
#include "platform/textcase.h"

std::u16string UTL_NormalizeExtension(std::u16string_view text) {
  const std::u16string_view t = TextTrimBlanks(text);
  if (t.empty()) return {};
  auto alnum_1_to_5 = [](std::u16string_view s) {
    if (s.empty() || s.size() > 5) return false;
    for (char16_t c : s)
      if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) return false;
    return true;
  };
  const bool has_sep = t.find_first_of(u"\\/") != t.npos;
  if (t[0] == u'.' && !has_sep && t.find(u'.', 1) == t.npos) {
    if (t.size() == 1) return u".";
    if (alnum_1_to_5(t.substr(1))) return PLT_LowerCaseW(t);
  }
  if (!has_sep && t.find(u'.') == t.npos && alnum_1_to_5(t)) return u"." + PLT_LowerCaseW(t);
  std::size_t dot = t.rfind(u'.');
  std::size_t sep = t.find_last_of(u"\\:");
  // Only backslash and colon end a name here; a forward slash after the last dot does not.
  if (dot == t.npos || (sep != t.npos && dot < sep)) return {};
  return PLT_LowerCaseW(t.substr(dot));
}
