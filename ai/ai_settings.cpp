// The setter rules and text counts the modules share.
#include "ai/ai_module_internal.h"
#include "foundation/number_text.h"
#include "foundation/text_ascii.h"
#include "foundation/text_helpers.h"
#include "platform/codepage.h"

std::string AI_Trim(std::string_view text) { return std::string(TextTrimBlanks(text)); }

// Each byte is lowered on its own, which fits a single-byte code page such as Windows-1252.
std::string AI_Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = PLT_AnsiToLower(c);
  return out;
}

// The read works on a copy, so `text` keeps the caller's text for every result but Ok; the negated
// test also turns a NaN value into OutOfRange.
AI_Decimal AI_CheckDecimal(std::string& text, float lo, float hi, bool comma_is_point) {
  std::string value(text);
  float v = 0;
  const AI_Decimal read = AI_ReadDecimal(value, comma_is_point, v);
  if (read != AI_Decimal::Ok) return read;
  if (!(v >= lo && v <= hi)) return AI_Decimal::OutOfRange;
  text = std::move(value);
  return AI_Decimal::Ok;
}

// `text` and `value` change only on Ok. With comma_is_point, " 0,5 " is trimmed to "0,5" and
// becomes "0.5" before the numeric check.
AI_Decimal AI_ReadDecimal(std::string& text, bool comma_is_point, float& value) {
  std::string trimmed = AI_Trim(text);
  if (trimmed.empty()) return AI_Decimal::Empty;
  if (comma_is_point)
    for (char& c : trimmed)
      if (c == ',') c = '.';
  if (!X_IsNumeric(trimmed)) return AI_Decimal::NotNumeric;
  value = static_cast<float>(X_TextToNumber(trimmed));
  text = std::move(trimmed);
  return AI_Decimal::Ok;
}

double AI_DecimalValue(std::string_view text) { return static_cast<double>(X_TextToNumber(text)); }

// The test start <= size reads a last empty piece after a trailing ",". For "a,,b," the pieces
// read are "a", "", "b" and "" (kept: "a", "b"). Empty pieces count toward the limit.
std::vector<std::string> AI_StopPieces(std::string_view list, int limit) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (int n = 0; (limit == 0 || n < limit) && start <= list.size(); ++n) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    std::string piece = AI_Trim(list.substr(start, comma - start));
    if (!piece.empty()) pieces.push_back(std::move(piece));
    start = comma + 1;
  }
  return pieces;
}

// Uses the default limit, so at most four pieces are joined.
std::string AI_JoinStop(std::string_view list) {
  std::string out;
  for (const std::string& piece : AI_StopPieces(list)) {
    if (!out.empty()) out += ',';
    out += piece;
  }
  return out;
}

// A word is counted at the first non-separator after a separator or the start: "Hi, you." gives 2.
std::int32_t AI_CountWords(std::string_view text) {
  constexpr std::string_view kSeparators = " ,.;:!?()\r\n";
  std::int32_t words = 0;
  bool in_word = false;
  for (char c : text) {
    const bool sep = kSeparators.find(c) != std::string_view::npos;
    if (!sep && !in_word) ++words;
    in_word = !sep;
  }
  return words;
}

// Every blank counts, so leading or doubled blanks add words: "a  b" gives 3.
std::int32_t AI_CountBlankWords(std::string_view text) {
  if (text.empty()) return 0;
  std::int32_t blanks = 0;
  for (char c : text) blanks += c == ' ';
  return blanks + 1;
}
