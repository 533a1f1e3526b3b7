// The Hugging Face inference client's reader of the service's answers, for
// every task type, on any text. It may not crash, leave a JSON document
// behind, report a code outside its own or keep a result after a failure.
#include <cstdint>

#include "ai/aih.h"
#include "fuzz/fuzz_input.h"
#include "json/json.h"
#include "json/store_internal.h"
#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t pick = in.Byte();
  const std::string_view text = in.Rest();
  AIH_SetTaskType(pick % 8 + 1);
  const std::int64_t nodes = JsonLiveCount();
  AnalyzeInferenceResponse(pick & 0x80 ? PLT_Utf8ToUtf16(text) : PLT_AnsiToUtf16(text), 0);
  const std::int32_t code = AIH_GetStatusCode();
  FUZZ_CHECK(code == 0 || (code >= 600 && code <= 612) || code == 699);
  FUZZ_CHECK(code == 0 || code == 608 || AIH_GetLastContent().empty());
  FUZZ_CHECK(JsonLiveCount() == nodes);
  return 0;
}
