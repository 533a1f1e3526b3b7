// The chat-completions answer analysers (the DeepSeek client's and the
// OpenAI-compatible client's) over any text: no crash, no document left
// behind, a code of their own, no word count on a failure, and no form of
// the latest request's key (fuzz_key_oracle.h) in the content or the status
// line they keep.
#include <cstdint>
#include <string>

#include "ai/aid.h"
#include "ai/aid_internal.h"
#include "ai/aix.h"
#include "ai/aix_internal.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_key_oracle.h"
#include "json/json.h"
#include "json/store_internal.h"
#include "platform/codepage.h"

namespace {

constexpr std::string_view kKey = "sk-ab/cd+ef=gh12345678";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (W_JSON_Initialize(), AID_Initialize(), AIX_Initialize(), true);
  (void)ready;
  const std::u16string text = PLT_Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::int64_t nodes = JsonLiveCount();
  AID_Internal_SetLastResponse(text, kKey);
  const std::int32_t code = AID_AnalyzeResponse();
  FUZZ_CHECK(code == 0 || (code >= 800 && code <= 808));
  if (code != 0) FUZZ_CHECK(AID_GetLastWordCount() == 0);
  FUZZ_CHECK(!fuzz_key::Shown(std::u16string_view(AID_GetLastContent()), kKey));
  FUZZ_CHECK(!fuzz_key::Shown(std::u16string_view(AID_GetStatusText()), kKey));
  AID_ResetStatus(1);
  FUZZ_CHECK(JsonLiveCount() == nodes);

  // Clipboard choice 0: the analysis alone, never the clipboard.
  AIX_Status().key = kKey;
  AnalyzeGrokResponse(text, 0);
  const std::int32_t aix = AIX_GetStatusCode();
  FUZZ_CHECK(aix == 0 || (aix >= 400 && aix <= 408));
  if (aix != 0) FUZZ_CHECK(AIX_GetLastWordCount() == 0 && AIX_GetLastTotalTokens() == 0);
  if (aix != 0 && aix != 408) FUZZ_CHECK(AIX_GetLastContent().empty());
  FUZZ_CHECK(!fuzz_key::Shown(std::u16string_view(AIX_GetLastContent()), kKey));
  FUZZ_CHECK(!fuzz_key::Shown(std::string_view(AIX_GetLastContentAnsi()), kKey));
  FUZZ_CHECK(!fuzz_key::Shown(std::u16string_view(AIX_GetStatusText()), kKey));
  AIX_ResetStatus(1);
  FUZZ_CHECK(JsonLiveCount() == nodes);
  return 0;
}
