// The AnythingLLM client's readers of the server's answers: every analyser
// and the list operations' checks, on any text. None may crash, leave a
// JSON document behind or report a code outside its own.
#include <cstdint>
#include <string>
#include <vector>

#include "ai/ain.h"
#include "ai/ain_internal.h"
#include "fuzz/fuzz_input.h"
#include "json/json.h"
#include "json/store_internal.h"
#include "platform/codepage.h"

namespace {

using Analyser = std::int32_t (*)();
// Each analyser takes no argument and reads the answer stored by INT_AinSetLastResponse, so one
// table holds them all and the pick byte indexes it.
constexpr Analyser kAnalysers[] = {
    AIN_AnalyzeAuthResponse,         AIN_AnalyzeChatResponse,           AIN_AnalyzeCreateThreadResponse,
    AIN_AnalyzeCreateWorkspaceResponse, AIN_AnalyzeDeleteResponse,      AIN_AnalyzeEmbeddingsResponse,
    AIN_AnalyzeExecuteChatResponse,  AIN_AnalyzeThreadChatResponse,     AIN_AnalyzeGetThreadChatsResponse,
    AIN_AnalyzeGetWorkspaceResponse, AIN_AnalyzeImageResponse,          AIN_AnalyzeListWorkspacesResponse,
    AIN_AnalyzeOpenAIModelsResponse, AIN_AnalyzeUploadDocumentResponse,
};
constexpr std::size_t kCount = sizeof kAnalysers / sizeof kAnalysers[0];

bool Known(std::int32_t code) { return code == 0 || (code >= 900 && code <= 908) || code == 999; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const std::uint8_t pick = in.Byte();
  const std::string_view text = in.Rest();
  INT_AinSetLastResponse(pick & 0x80 ? PLT_Utf8ToUtf16(text) : PLT_AnsiToUtf16(text));
  const std::int64_t nodes = JsonLiveCount();
  // With 14 analysers there are 16 choices: 0 to 13 run an analyser, 14 reads the list with true
  // and 15 with false. Since 16 divides 0x80, the encoding bit never changes the choice.
  const std::size_t which = pick % (kCount + 2);
  if (which < kCount) {
    FUZZ_CHECK(Known(kAnalysers[which]()));
  } else {
    // out starts with one stale entry. A count of -1 must come with a known status code. Any other
    // count must leave exactly that many entries, or one entry when it is 0.
    std::vector<std::string> out{""};
    const std::int32_t count = INT_AinReadList("fuzz", which == kCount, out);
    FUZZ_CHECK(count == -1 ? Known(AIN_GetStatusCode()) : count >= 0 && out.size() == static_cast<std::size_t>(count ? count : 1));
  }
  // An equal live JSON node count before and after shows that every parsed document was freed.
  FUZZ_CHECK(JsonLiveCount() == nodes);
  return 0;
}
