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
