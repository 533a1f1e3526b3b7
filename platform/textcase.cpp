#include "platform/textcase.h"

#include <locale.h>
#include <wctype.h>

#include "platform/codepage.h"

namespace {

// The built-in UTF-8 locale carries the Unicode case tables; the process's own
// locale setting (usually "C", ASCII only) is left alone.
locale_t unicode_locale() {
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return l ? l : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
  }();
  return loc;
}

bool is_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

char32_t PLT_CaseFold(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z' ? c + 32 : c;
  if (c == 0x130 || c == 0x131 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return c;
  const wint_t u = towupper_l(static_cast<wint_t>(c), unicode_locale());
  return static_cast<char32_t>(towlower_l(u, unicode_locale()));
}

char16_t PLT_UpperChar(char16_t c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  if (is_surrogate(c)) return c;
  wint_t u = towupper_l(static_cast<wint_t>(c), unicode_locale());
  return u <= 0xFFFF ? static_cast<char16_t>(u) : c;
}

char16_t PLT_LowerChar(char16_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  if (is_surrogate(c)) return c;
  wint_t u = towlower_l(static_cast<wint_t>(c), unicode_locale());
  return u <= 0xFFFF ? static_cast<char16_t>(u) : c;
}

std::u16string PLT_UpperCaseW(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = PLT_UpperChar(c);
  return out;
}

std::u16string PLT_LowerCaseW(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = PLT_LowerChar(c);
  return out;
}

std::string PLT_UpperCaseUtf8(std::string_view utf8) {
  bool ascii = true;
  for (char c : utf8) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (!ascii) return PLT_Utf16ToUtf8(PLT_UpperCaseW(PLT_Utf8ToUtf16(utf8)));
  std::string out(utf8);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}
