// Ignore-case text order of the user's locale: the stand-in for a locale
// string compare with case ignored. No locale database is read; the order is
// fixed and the same on every machine:
//   1. Case is folded (simple Unicode case folding for Latin, Greek, Cyrillic,
//      Armenian and the fullwidth forms).
//   2. Primary order by character class, then within the class: controls and
//      white space < punctuation and symbols < digits < Latin letters
//      (alphabetical, an accented letter counts as its base letter, and
//      "æ", "œ", "ß", "þ", "ĳ" as two letters) < other scripts (by code
//      point). Combining marks, the soft hyphen and zero-width characters do
//      not count here.
//   3. Texts equal so far are ordered by their accents, position by position
//      (no accent first); a precomposed letter equals its base letter
//      followed by the combining mark.
//   4. Texts equal in both are equal (so "a" and "A" are equal).
// A shorter text that is a prefix of a longer one orders first.
#pragma once

#include <string_view>

// The result of the locale compare: 1 when a orders first, 2 when the two are
// equal, 3 when a orders after b; 0 would report a failure, which this
// order never has.
int PLT_CompareNoCase(std::u16string_view a, std::u16string_view b);
