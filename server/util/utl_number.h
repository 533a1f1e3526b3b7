// The number a text begins with, as settings, headers, signal payloads and
// tool arguments read it: the system's text-to-number conversion (blanks and
// tabs skipped, then sign, digits, fraction and exponent, or a radix form
// "&H", "&O", "&Q", "&B"), rounded to the nearest integer with halves to the
// even neighbour (2.5 gives 2, 3.5 gives 4). A text that does not begin with
// a number gives 0.
#pragma once

#include <cstdint>
#include <string_view>

// radix_forms false reads decimals only (a radix form gives 0).
// Values outside the 64-bit range give -9223372036854775808.
std::int64_t UTL_LeadingNumber(std::string_view text, bool radix_forms = true);
// The same kept within the signed 32-bit range: the nearer bound stands in.
std::int32_t UTL_LeadingInt32(std::string_view text, bool radix_forms = true);
