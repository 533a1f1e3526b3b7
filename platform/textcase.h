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

// A UTF-8 line upper-cased for a search of ASCII text, into `out` (a buffer
// reused line after line): ASCII letters folded eight bytes a step, a
// character beyond ASCII whose upper case is ASCII ("\u0131", "\u017f") put
// as that letter, every other one kept as its bytes, which no ASCII text can
// match. A search of ASCII text then finds what it finds in the line's
// upper-cased UTF-16 units. False (and `out` unusable) when the line holds a
// character from U+0800 on and the case tables map one such to ASCII.
bool PLT_UpperCaseForAsciiSearch(std::string_view utf8, std::string& out);

// Whether a UTF-8 text holds a character beyond ASCII whose case folds to an
// ASCII letter ("\u0131", "\u017f", the Kelvin sign). Where none does, a
// case-blind search of an ASCII text may match ASCII letters in either case
// byte by byte and finds the places PLT_CaseFold per character would.
bool PLT_HoldsCharFoldingToAscii(std::string_view utf8);
