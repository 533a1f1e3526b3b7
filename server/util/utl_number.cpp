/*
 * Reads the number a text begins with through X_TextToNumber and rounds it to an integer. With
 * radix forms off, a text whose first non-blank character after an optional sign is "&" gives 0
 * before any conversion. The 32-bit reader turns NaN into 0 and clamps to INT32_MIN and INT32_MAX.
 */
#include "server/util/utl_number.h"

#include <cstdint>

#include "foundation/number_text.h"

namespace {

long double leading_value(std::string_view text, bool radix_forms) {
  if (!radix_forms) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i != std::string_view::npos && (text[i] == '+' || text[i] == '-')) ++i;
    if (i < text.size() && text[i] == '&') return 0;
  }
  return X_TextToNumber(text);
}

}  // namespace

std::int64_t UTL_LeadingNumber(std::string_view text, bool radix_forms) {
  return X_RoundToInt64(leading_value(text, radix_forms));
}

std::int32_t UTL_LeadingInt32(std::string_view text, bool radix_forms) {
  const long double v = leading_value(text, radix_forms);
  if (v != v) return 0;
  if (v >= 2147483647.0L) return INT32_MAX;
  if (v <= -2147483648.0L) return INT32_MIN;
  return static_cast<std::int32_t>(X_RoundToInt64(v));
}
