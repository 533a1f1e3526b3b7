// Code pages: UTF-8 and the ANSI code page (Windows-1252) to and from UTF-16.
// Decoding never fails as a whole: each invalid UTF-8 sequence (a maximal
// ill-formed subpart) and each unpaired surrogate becomes U+FFFD, and the
// rest of the text survives. The ANSI side has no best-fit mapping: a
// character outside Windows-1252 becomes "?".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

std::u16string PLT_Utf8ToUtf16(std::string_view utf8);
std::string PLT_Utf16ToUtf8(std::u16string_view utf16);
// The same conversions appended to `out`, which grows once, by exactly what
// the text needs.
void PLT_Utf8AppendUtf16(std::string_view utf8, std::u16string& out);
void PLT_Utf16AppendUtf8(std::u16string_view utf16, std::string& out);
// Writes the conversion at `out`, which has room for utf8.size() units (the
// most a text can need); answers the number of units written.
std::size_t PLT_Utf8DecodeInto(std::string_view utf8, char16_t* out);
// Writes the UTF-8 form at `out`, which has room for 3 * utf16.size() bytes
// (the most a text can need); answers the number of bytes written. Sets
// *lone (when given) if an unpaired surrogate went out as U+FFFD.
std::size_t PLT_Utf16EncodeInto(std::u16string_view utf16, char* out, bool* lone = nullptr);
// The index after the sequence that starts at utf8[i] (i < size): a
// character, or the invalid subpart that converts to one U+FFFD.
std::size_t PLT_Utf8NextSequence(std::string_view utf8, std::size_t i);
// The number of UTF-16 units PLT_Utf8ToUtf16 gives for the text.
std::size_t PLT_Utf8Utf16Length(std::string_view utf8);
std::u16string PLT_AnsiToUtf16(std::string_view ansi);
// Writes the UTF-8 form of ANSI code page bytes at `out`, which has room for
// 3 * ansi.size() bytes (the most they can need: 0x80 is U+20AC); answers
// the number of bytes written. The same bytes as PLT_Utf16ToUtf8 of
// PLT_AnsiToUtf16 gives, without the UTF-16 between.
std::size_t PLT_AnsiToUtf8Into(std::string_view ansi, char* out);
// Bytes of a Windows code page to UTF-16: 65001 (UTF-8), 1252 (the ANSI code
// page), 28591 (ISO-8859-1), 28605 (ISO-8859-15) and 20127 (US-ASCII; a
// byte above 127 is U+FFFD). False for any other code page.
bool PLT_CodePageToUtf16(std::uint32_t code_page, std::string_view bytes, std::u16string& out);
std::string PLT_Utf16ToAnsi(std::u16string_view utf16);

// The ANSI code page's default character.
constexpr char PLT_kAnsiDefaultChar = '?';

// Upper and lower case of one byte of the ANSI code page, as the system's
// byte-text casing does it: a-z, the accented letters of Latin-1 and the
// five letter pairs among 0x80..0x9F; every other byte is itself.
char PLT_AnsiToUpper(char c);
char PLT_AnsiToLower(char c);
