// Number texts: the standard text-to-number conversion, the JSON number test
// and value, and the number text written back.
#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/number_text.h"
#include "json/encoding.h"
#include "json/json.h"
#include "json/json_internal.h"
#include "json/numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  long double v = X_TextToNumber(text);
  std::string shown = X_NumberText(v);
  X_RoundToInt64(v);
  // The standard text reads back as a number with the same text.
  long double mag = std::fabs(v);
  if (mag == 0 || (mag > 1e-300L && mag < 1e300L)) {
    long double back = X_TextToNumber(shown);
    if (X_NumberText(back) != shown) __builtin_trap();
  }
  std::u16string wide = INT_Utf8ToWstr(text);
  if (INT_IsValidJsonNumber(wide)) {
    double d = JsonNumberValue(wide);
    JsonRoundToInt32(d);
  }
  return 0;
}
