// Code pages: UTF-8 and the ANSI code page (Windows-1252) to and from UTF-16.
// Decoding never fails as a whole: each invalid UTF-8 sequence (a maximal
// ill-formed subpart) and each unpaired surrogate becomes U+FFFD, and the
// rest of the text survives. The ANSI side has no best-fit mapping: a
// character outside Windows-1252 becomes "?".
#pragma once

#include <string>
#include <string_view>

std::u16string PLT_Utf8ToUtf16(std::string_view utf8);
std::string PLT_Utf16ToUtf8(std::u16string_view utf16);
std::u16string PLT_AnsiToUtf16(std::string_view ansi);
std::string PLT_Utf16ToAnsi(std::u16string_view utf16);

// The ANSI code page's default character.
constexpr char PLT_kAnsiDefaultChar = '?';

// Upper and lower case of one byte of the ANSI code page, as the system's
// byte-text casing does it: a-z, the accented letters of Latin-1 and the
// five letter pairs among 0x80..0x9F; every other byte is itself.
char PLT_AnsiToUpper(char c);
char PLT_AnsiToLower(char c);
