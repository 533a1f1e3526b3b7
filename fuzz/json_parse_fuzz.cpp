// The JSON parser over any text; what it accepts must serialize, parse again
// and serialize to the same text, plain and indented.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "json/encoding.h"
#include "json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (W_JSON_Initialize(), true);
  (void)ready;
  std::u16string text = INT_Utf8ToWstr(std::string_view(reinterpret_cast<const char*>(data), size));
  std::int32_t doc = W_JSON_ParseString(text);
  if (doc == 0) return 0;
  for (std::int32_t pretty = 0; pretty <= 1; ++pretty) {
    std::u16string first = W_JSON_ToString(doc, pretty, 2);
    std::int32_t again = W_JSON_ParseString(first);
    FUZZ_CHECK(again != 0);
    FUZZ_CHECK(W_JSON_ToString(again, pretty, 2) == first);
    W_JSON_FreeHandle(again);
  }
  W_JSON_FreeHandle(doc);
  return 0;
}
