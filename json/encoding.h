// Text encodings: UTF-16 inside the server, UTF-8 on the wire and in JSON
// files, the ANSI code page (Windows-1252) in the log and older routines.
// Plus JSON string escaping and unescaping, the escape class table and a few
// hexadecimal helpers. Every routine is pure and reentrant.
//
// The conversions never fail as a whole: an invalid UTF-8 sequence or a lone
// surrogate becomes U+FFFD, a character outside the ANSI code page becomes
// "?", and the rest of the text survives. Empty input gives empty output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 <-> UTF-16. The _Checked forms give the same result; they exist for
// callers that want the length check of the system's converter spelled out.
std::u16string INT_Utf8ToWstr(std::string_view utf8);
std::u16string INT_Utf8ToWstr_Checked(std::string_view utf8);
void INT_Utf8ToWstrOut(std::string_view utf8, std::u16string& out);
std::string INT_WstrToUtf8(std::u16string_view text);
std::string INT_WstrToUtf8_Checked(std::u16string_view text);
// The text as a trip through UTF-8 and back leaves it (every lone surrogate
// U+FFFD), made in place: a text without a surrogate unit is not copied.
void INT_WstrMendInPlace(std::u16string& text);
// Where `unit` first stands in `text` (npos when nowhere): find() for a whole
// tool argument, eight units a step.
std::size_t INT_WstrFindUnit(std::u16string_view text, char16_t unit);
void INT_WstrToUtf8Out(std::u16string_view text, std::string& out);

// ANSI code page <-> UTF-16 (the Acp names are the same rule).
std::u16string INT_AnsiToWstr(std::string_view ansi);
std::u16string INT_AcpToWstr(std::string_view ansi);
std::string INT_WstrToAnsi(std::u16string_view text);
std::string INT_WstrToAcp(std::u16string_view text);

// The raw storage of a UTF-16 text: UTF-16LE bytes without a byte-order mark.
std::string INT_WstrToByteString(std::u16string_view text);
// Bytes as little-endian UTF-16 code units; an odd last byte is not used.
std::u16string INT_ByteStringToWstr(std::string_view bytes);

// JSON string escaping: quotation mark, backslash and the short control
// escapes as backslash + letter, other units below 32 and every unit above
// 127 as backslash u + four upper-case hex digits (so the output is ASCII);
// DEL passes unchanged; the solidus is escaped only when escape_slash != 0.
std::u16string INT_JsonEscapeW(std::u16string_view text, std::int32_t escape_slash);
void INT_JsonEscapeInPlaceW(std::u16string& text, std::int32_t escape_slash);
// UTF-8 in, escaped UTF-8 (ASCII) out; the solidus is not escaped.
std::string INT_JsonEscapeUtf8(std::string_view utf8);

// JSON string unescaping, tolerant: backslash + an unknown character gives
// the character; backslash u without four hex digits gives the u and reads
// on; a backslash at the very end is dropped.
std::u16string INT_JsonUnescapeW(std::u16string_view text);
void INT_JsonUnescapeInPlaceW(std::u16string& text);
// The same on n units in place; answers the units left.
std::size_t INT_JsonUnescapeInPlace(char16_t* text, std::size_t n);
std::string INT_JsonUnescapeUtf8(std::string_view utf8);

// Escape classes per UTF-16 unit (0 copied, 1 short escape, 5 backslash u);
// 65536 entries. Fills the table only when it is still empty.
void INT_BuildJsonEscapeClassTable(std::vector<std::uint8_t>& table);

// 1 when the text is not empty and holds only 0-9, A-F, a-f; else 0.
std::int32_t INT_IsHexString(std::string_view text);
// The value of the four hex digits at `digits` (not checked).
std::int32_t INT_HexWordValue(const char16_t* digits);
// Each unit as four upper-case hex digits, groups separated by one blank.
std::u16string INT_WstrToHexCodes(std::u16string_view text);
