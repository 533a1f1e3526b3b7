// The script validator: the input is a VRK script; its report must always
// be a client response whose status is one of the validator's words.
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/log.h"
#include "json/encoding.h"
#include "json/json.h"
#include "tasks/validator.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  const std::string report = INT_ValidateScript(INT_CutScriptLines(script));
  const std::int32_t doc = W_JSON_ParseString(INT_Utf8ToWstr(report));
  FUZZ_CHECK(doc != 0);
  const std::u16string status = W_JSON_GetStringByPath(doc, u"status");
  FUZZ_CHECK(status == u"VALID" || status == u"WARNINGS" || status == u"ERRORS" || status == u"SKIPPED");
  FUZZ_CHECK((status == u"ERRORS") == (report.find(kValidationErrorsMark) != std::string::npos));
  W_JSON_FreeHandle(doc);
  MCP_DiscardLogLines();
  return 0;
}
