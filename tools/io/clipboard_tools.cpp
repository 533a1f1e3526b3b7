// ClipboardTools: reading and replacing the clipboard's text.
#include "json/clipboard.h"
#include "json/json.h"
#include "server/rpc/tool_results.h"
#include "server/tools/tool_states.h"
#include "server/util/utl_params.h"
#include "tools/io/io_internal.h"
#include "tools/io/io_tools.h"

// Read answers with whatever text this returns, so an empty clipboard comes back as a COMPLETED
// answer with empty text.
std::u16string UTL_GetClipboardText() { return INT_GetClipboardText(); }
void UTL_SetClipboardText(std::u16string_view text) { HTP_SetClipboard(text); }

namespace {

// When the builder gives handle 0, a second build with a fixed FAILED message is tried, so 0 comes
// back only if that build fails too.
std::int32_t Answer(std::u16string_view status, std::u16string_view text) {
  const std::int32_t doc = UTL_BuildClientResponse(status, text);
  return doc ? doc : UTL_BuildClientResponse(u"FAILED", u"Internal Server Error: The JSON response builder failed.");
}

std::int32_t Read(std::int32_t) {
  // The capability is checked before the clipboard is touched, so a disabled tool never reads it.
  if (!MCP_GetCapability("ClipboardTools"))
    return Answer(u"FAILED", u"Error: The 'ClipboardTools::Read' tool is disabled by the server configuration.");
  return Answer(u"COMPLETED", UTL_GetClipboardText());
}

std::int32_t Write(std::int32_t doc) {
  if (!MCP_GetCapability("ClipboardTools"))
    return Answer(u"FAILED", u"Error: The 'ClipboardTools::Write' tool is disabled by the server configuration.");
  std::u16string text;
  // "text" wins when both are strings; a "text" that is not a string (a number, say) falls through
  // to "content". An empty string is accepted and written.
  if (IO_ArgType(doc, "text") == kJsonString) {
    text = UTL_GetParamString(doc, u"params.arguments.text", u"");
  } else if (IO_ArgType(doc, "content") == kJsonString) {
    text = UTL_GetParamString(doc, u"params.arguments.content", u"");
  } else {
    return Answer(u"FAILED", u"Error: Missing required 'text' or 'content' argument for ClipboardTools::Write.");
  }
  UTL_SetClipboardText(text);
  return Answer(u"COMPLETED", u"Clipboard content updated successfully.");
}

}  // namespace

std::int32_t FM_Clipboard_Dispatcher(std::int32_t doc) {
  const std::u16string part = IO_FunctionPart(doc);
  // The part is compared with lower-case names only; any other part, empty included, gets
  // UNKNOWN_FUNCTION naming it.
  if (part == u"read") return Read(doc);
  if (part == u"write") return Write(doc);
  return INT_BuildErrorJson(u"UNKNOWN_FUNCTION",
                            u"The function '" + part + u"' is not a valid function in the 'ClipboardTools' category.");
}
