// The OpenAI client's readers of the service's answers (chat, Responses,
// embeddings, images, the operator step's tool calls and the scaled step's
// click rewrite), on any text. None may crash, leave a JSON node behind or
// report a code outside its own; a failed embeddings analysis keeps no
// vector and a failed tool-call analysis no lines.
#include <cstdint>

#include "ai/aiu.h"
#include "ai/aiu_internal.h"
#include "fuzz/fuzz_input.h"
#include "json/json.h"
#include "json/store_internal.h"
#include "platform/codepage.h"

namespace {

bool OwnCode(std::int32_t code) { return code == 0 || (code >= 100 && code <= 110) || code == 199; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t pick = in.Byte();
  const std::string_view text = in.Rest();
  const std::u16string answer = pick & 0x80 ? PLT_Utf8ToUtf16(text) : PLT_AnsiToUtf16(text);
  const std::int64_t nodes = JsonLiveCount();
  AIU_ResetStatus(1);
  AIU_TextList results{"stale"};
  switch (pick % 6) {
    case 0:
      AnalyzeOpenAIChatResponse(answer, 0);
      FUZZ_CHECK(AIU_GetLastHasToolCalls() == (AIU_GetLastToolCalls().empty() ? 0 : 1));
      break;
    case 1:
      AnalyzeOpenAIResponsesResponse(answer, 0);
      break;
    case 2: {
      AnalyzeOpenAIEmbeddingsResponse(answer);
      std::vector<long double> vector;
      const std::int32_t n = AIU_GetLastEmbedding(vector);
      if (AIU_GetStatusCode() != 0) FUZZ_CHECK(n == 0);
      break;
    }
    case 3:
      AnalyzeOpenAIImagesResponse(answer);
      break;
    case 4: {
      const std::int32_t n = AIU_AnalyzeResponseForToolCalls(answer, results);
      FUZZ_CHECK(n >= -1);
      FUZZ_CHECK(n == -1 ? results.empty() : static_cast<std::int32_t>(results.size()) == n);
      break;
    }
    default: {
      const std::int32_t n = AIU_ReadScaledAnswer(
          answer, {"real_screen_width*1920", "real_screen_height*1080", "ai_view_width*1024", "ai_view_height*576"},
          results);
      FUZZ_CHECK(n == -1 || static_cast<std::int32_t>(results.size()) == n + 1);
      break;
    }
  }
  FUZZ_CHECK(OwnCode(AIU_GetStatusCode()));
  FUZZ_CHECK(JsonLiveCount() == nodes);
  return 0;
}
