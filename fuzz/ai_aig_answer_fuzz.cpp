// The Gemini client's readers of the service's answers on any text: the
// generateContent analyser, the image search (whose file goes into a
// scratch folder), the model entry and the method list formatters. None may
// crash, leave a live JSON node behind or report a code outside its own; a
// saved image is a file that holds the decoded bytes.
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "ai/aig.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_scratch.h"
#include "json/json.h"
#include "json/store_internal.h"
#include "platform/codepage.h"

namespace {

bool IsOwnCode(std::int32_t code, std::initializer_list<std::int32_t> codes) {
  for (std::int32_t c : codes)
    if (c == code) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzScratch scratch("vrk_aig_fuzz_");
  static const bool ready = [] {
    AIG_Initialize();
    AIG_SetOutputFile((scratch.folder() / "image.png").string());
    return true;
  }();
  (void)ready;
  FuzzInput in(data, size);
  const std::uint8_t pick = in.Byte();
  const std::string_view text = in.Rest();
  const std::u16string answer = pick & 0x80 ? PLT_Utf8ToUtf16(text) : PLT_AnsiToUtf16(text);
  const std::int64_t nodes = JsonLiveCount();
  AIG_ResetStatus(1);
  switch (pick % 4) {
    case 0:
      AIG_AnalyzeGoogleResponse(answer, 0);
      FUZZ_CHECK(IsOwnCode(AIG_GetStatusCode(), {0, 200, 206, 207, 208}));
      FUZZ_CHECK(AIG_GetLastHasFunctionCall() == (AIG_GetLastFunctionCalls().empty() ? 0 : 1));
      FUZZ_CHECK(AIG_GetLastWordCount() >= 0);
      break;
    case 1: {
      AIG_AnalyzeImagenResponse(answer);
      const std::int32_t code = AIG_GetStatusCode();
      FUZZ_CHECK(IsOwnCode(code, {0, 200, 207, 208, 209, 210}));
      if (code == 0) {
        std::error_code ec;
        const std::filesystem::path written(AIG_GetLastContentUtf8());
        FUZZ_CHECK(std::filesystem::file_size(written, ec) > 0 && !ec);
        std::filesystem::remove(written, ec);
      }
      break;
    }
    case 2: {
      JsonDoc doc(W_JSON_ParseString(answer));
      if (doc) {
        const std::string entry = AIG_FormatModelInfo(doc.Get(), u"models[0]");
        FUZZ_CHECK(entry.starts_with("Name: "));
        AIG_FormatModelInfo(doc.Get(), u"");
      }
      break;
    }
    default:
      AIG_FormatMethodList(PLT_Utf16ToAnsi(answer));
      break;
  }
  FUZZ_CHECK(JsonLiveCount() == nodes);
  return 0;
}
