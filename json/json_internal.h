// What the JSON library's own files share and its tests reach, beyond the
// public face in json/json.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

// The JSON number grammar (blanks around the number allowed).
bool INT_IsValidJsonNumber(std::u16string_view text);
// Reads a JSON number from the start of `text` as the parser does: sign,
// integer part, fraction, exponent, each part taken whole once begun. The
// length read; 0 when no well-formed number starts there.
std::size_t JsonScanNumber(std::u16string_view text);
std::size_t JsonScanNumber(std::string_view text);
// The contents of a JSON string as UTF-8 bytes (escapes kept), decoded and
// unescaped in one pass at `out`; answers the units written: the same units
// as PLT_Utf8DecodeInto followed by INT_JsonUnescapeInPlace, invalid
// sequences and bad escapes included. raw.data()[0..readable) may be read
// (readable >= raw.size(): the text the string stands in); out has room for
// raw.size() + kJsonDecodeSlack units, or for raw.size() when readable is
// raw.size() (units are written ahead only where bytes are read ahead).
constexpr std::size_t kJsonDecodeSlack = 16;
std::size_t JsonDecodeUnescaped(std::string_view raw, std::size_t readable, char16_t* out);
// The same for a string read straight from the text: `text` is where its
// contents start, they end at the first quotation mark no backslash escapes
// (its index goes to `end`), and the units answered are those
// JsonDecodeUnescaped gives for the contents. No further than text[limit]
// is looked at (limit <= readable): `end` is npos when the string does not
// end before it. out has room for limit + kJsonDecodeSlack units.
std::size_t JsonDecodeStringUtf8(const char* text, std::size_t limit, std::size_t readable, char16_t* out,
                                 std::size_t& end);

// The parser's steps, for callers that need one of them alone: the text to
// parse (the given one, or with none the thread's last HTTP response body;
// empty with error 1 when that is empty or an error text), the text cleaned
// in place (NULs removed, no-break spaces outside strings made blanks, one
// byte-order mark dropped, blanks trimmed; true when text remains), and the
// root node of a cleaned text (0 on failure, with the parser's error).
std::u16string INT_GetEffectiveJsonInput(const std::u16string_view* text);
bool INT_PrepareJsonText(std::u16string& text);
std::int32_t INT_ParseJsonRoot(std::u16string_view text);
// Character helpers of the parser.
bool INT_IsDigitChar(std::u16string_view text);  // exactly one 0-9
bool INT_IsHexText(std::u16string_view text);    // all 0-9 A-F a-f (true when empty)
bool INT_IsHighSurrogateHex(std::u16string_view text);    // 4 hex digits, D800-DBFF
bool INT_IsLowSurrogateEscape(std::u16string_view text);  // backslash, u, 4 hex digits: DC00-DFFF
// The character a pair of 4-digit hex texts encodes; empty unless high is
// D800-DBFF and low DC00-DFFF.
std::u16string INT_CombineSurrogateHex(std::u16string_view high, std::u16string_view low);
std::int32_t INT_CharCodeSum(std::u16string_view text);  // sum of the code units
std::u16string INT_JsonBackslash();     // one backslash
std::u16string INT_JsonEscapedQuote();  // a backslash and a double quote

// A code point as UTF-16 (a pair above U+FFFF); empty above U+10FFFF.
std::u16string W_JSON_UnicodeToString(std::uint32_t codePoint);
// UTF-16LE bytes as a text; an odd byte count is error 1 and gives empty.
std::u16string W_JSON_StringToWString(std::string_view bytes);

// Live nodes that no document reaches; remove 1 releases them.
std::int32_t INT_FindOrphans(std::int32_t remove);

// A two-dimensional array of 32-bit integers with bounds lb1..ub1 and
// lb2..ub2, first index varying fastest.
struct JsonLong2D {
  std::int32_t lb1 = 0, ub1 = -1, lb2 = 0, ub2 = -1;
  std::vector<std::int32_t> values;
  std::int32_t& At(std::int32_t i, std::int32_t j) {
    return values[static_cast<std::size_t>(j - lb2) * static_cast<std::size_t>(ub1 - lb1 + 1) +
                  static_cast<std::size_t>(i - lb1)];
  }
};
std::int32_t RedimPreserve2DLong(JsonLong2D& a, std::int32_t newUpper);

// Between calls: the thread's serialization buffers take over its last
// outputs' and are kept only within the all-threads budget (serializer.cpp).
void JsonKeepSerializerBuffers();
// Bytes of that budget the threads keep now (tests).
std::size_t JsonSerializerBytesKept();
