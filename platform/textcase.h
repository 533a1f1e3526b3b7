// Upper and lower case of UTF-16 texts, as the system's character-case calls
// give them: one code unit at a time by the simple Unicode case mappings (no
// change of length; surrogate halves stay as they are), the same on every
// machine whatever its locale settings.
#pragma once

#include <string>
#include <string_view>

std::u16string PLT_UpperCaseW(std::u16string_view text);
std::u16string PLT_LowerCaseW(std::u16string_view text);
char16_t PLT_UpperChar(char16_t c);
char16_t PLT_LowerChar(char16_t c);

// The simple case folding of a code point, from the same tables: upper-cased,
// then lower-cased (so "\u00b5", "\u039c" and "\u03bc" fold alike); the Turkish
// dotted and dotless I stay themselves. The key of comparisons without regard
// to case (the locale order, wildcard masks).
char32_t PLT_CaseFold(char32_t c);

// A UTF-8 text upper-cased the same way; the key of names that compare
// without regard to case (registry keys, service names).
std::string PLT_UpperCaseUtf8(std::string_view utf8);
