// Small text utilities of the tool handlers: edit distance, searches, tagged
// blocks, identifiers, tool error sentences.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/util/utl_array.h"

std::int32_t UTL_LevenshteinDistance(std::u16string_view a, std::u16string_view b);
// 1-based position of the last occurrence of `search`, 0 when none.
std::int32_t UTL_InStrRev(std::u16string_view text, std::u16string_view search);
// Replaces every whole-word occurrence of `word` (any case; word characters
// are letters, digits, "_" and "#"); answers the number replaced.
std::int32_t UTL_ReplaceWholeWord(std::u16string& text, std::u16string_view word, std::u16string_view replacement);
std::int32_t UTL_IsAllLetters(std::string_view text);
std::int32_t UTL_IsAllDigits(std::string_view text);
// "Error executing tool '<tool>' (Code: <code>): <message>", from UTF-8 parts.
std::u16string UTL_FormatToolError(std::string_view tool, std::string_view code, std::string_view message);
// Contents of every "<tag>...</tag>" block (tags case-sensitive), trimmed of
// blanks, CR and LF, at positions 1..n; answers n.
std::int32_t UTL_ExtractTagBlocks(std::string_view text, std::string_view tag, UTL_TextArray& blocks);
// Content of the first block, tags matched without regard to case.
std::string UTL_ExtractTagBlock(std::string_view text, std::string_view tag);
// "first, second, rest": 1 when the first two fields are not empty.
std::int32_t UTL_SplitThreeFields(std::string_view text, std::string& first, std::string& second, std::string& rest);
// Lower case a-z, 0-9 and single "_" between words; may be empty.
std::string UTL_SanitizeIdentifier(std::string_view text);
// Appends a text (an empty one too) at the table's upper bound + 1, 1 for a
// table without items, and answers that position; 0 when the table cannot
// grow. Positions never change; callers hold the lock of their table.
std::int32_t UTL_AddStringToGlobalTable(UTL_TextArray& table, std::string_view text);
