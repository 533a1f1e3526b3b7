// The OpenRouter client's readers of the service's answers (chat,
// embeddings, images), on any text. None may crash, leave a JSON document
// behind or report a code outside its own; a failed embeddings or images
// analysis keeps no result.
#include <cstdint>

#include "ai/aio.h"
#include "fuzz/fuzz_input.h"
#include "json/json.h"
#include "json/store_internal.h"
#include "platform/codepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t pick = in.Byte();
  const std::string_view text = in.Rest();
  const std::u16string answer = pick & 0x80 ? PLT_Utf8ToUtf16(text) : PLT_AnsiToUtf16(text);
  const std::int64_t nodes = JsonLiveCount();
  std::int32_t code = 0;
  switch (pick % 3) {
    case 0:
      code = AIO_AnalyzeResponse(answer, 0);
      FUZZ_CHECK(AIO_GetLastHasToolCalls() == (AIO_GetLastToolCalls().empty() ? 0 : 1));
      break;
    case 1:
      code = AIO_AnalyzeEmbeddingsResponse(answer);
      FUZZ_CHECK(code == 0 ? !AIO_GetLastResult().empty() : AIO_GetLastResult().empty());
      break;
    default:
      code = AIO_AnalyzeImagesResponse(answer);
      FUZZ_CHECK(code == 0 ? !AIO_GetLastResult().empty() : AIO_GetLastResult().empty());
      break;
  }
  FUZZ_CHECK(code == AIO_GetStatusCode());
  FUZZ_CHECK(code == 0 || (code >= 700 && code <= 712) || code == 799);
  FUZZ_CHECK(JsonLiveCount() == nodes);
  return 0;
}
