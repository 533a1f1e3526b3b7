// TextTools::ApplyDiff: the target from a file, a memory key, a text or the
// clipboard; the patch from the call, a file or a memory key; the result
// routed back to the same place, elsewhere or only into the answer.
#include "tools/io/text_tools.h"

#include "foundation/text_ascii.h"
#include "json/clipboard.h"
#include "json/encoding.h"
#include "json/json.h"
#include "server/rpc/tool_results.h"
#include "server/tools/tool_directory.h"
#include "server/tools/tool_states.h"
#include "server/util/utl_file_read.h"
#include "server/util/utl_params.h"
#include "server/util/utl_text.h"
#include "tools/io/diff_apply.h"
#include "tools/io/io_internal.h"
#include "tools/io/io_model.h"
#include "tools/io/io_tools.h"
#include "tools/io/memory.h"

namespace {

using std::u16string;

// These specs describe the tool to clients; the handler also accepts aliases not listed here, such
// as "path", "memory_key", "input", "strict_mode" and "line_ending".
constexpr McpParamSpec kApplyDiffParams[] = {
    {"file_path", "string", false, "Target source (preferred): file path to patch."},
    {"source_memory_key", "string", false, "Target source (preferred): memory key to patch."},
    {"text", "string", false, "Target source (preferred): direct text to patch."},
    {"patch_text", "string", false,
     "Unified diff patch text (one-of patch_text / patch_file_path / patch_memory_key)."},
    {"patch_file_path", "string", false,
     "Unified diff patch loaded from a file path (one-of with patch_text / patch_memory_key)."},
    {"patch_memory_key", "string", false,
     "Unified diff patch loaded from a memory key (one-of with patch_text / patch_file_path)."},
    {"patch_content", "string", false, "Legacy alias for patch_text."},
    {"output_kind", "string", false,
     "Output routing: same|text|memory|file. Default: same. (Legacy also accepts 'clipboard' when using "
     "target_type=clipboard)."},
    {"output_file_path", "string", false, "File path used when output_kind='file'."},
    {"output_memory_key", "string", false, "Memory key used when output_kind='memory'."},
    {"output_overwrite", "boolean", false,
     "If TRUE and output_kind='file': overwrite existing file. Default: TRUE for output_kind='same' on file "
     "sources."},
    {"persist_mode", "string", false, "Memory persistence: temp|persistent|persist|perm. Default: temp."},
    {"target_type", "string", false,
     "Legacy target routing: file|memory|clipboard. Prefer file_path/source_memory_key/text instead."},
    {"target_name", "string", false,
     "Legacy: for target_type=file (path) or target_type=memory (key). Ignored for clipboard."},
};

constexpr McpToolSpec kApplyDiff = {
    "TextTools::ApplyDiff", "Apply Differential Edit",
    "Applies a unified-diff patch to a target text source. Target supports file/memory/text via the new IO model; "
    "patch can be provided as text/file/memory.",
    kApplyDiffParams};

constexpr std::string_view kTool = "TextTools::ApplyDiff";

// Unlike the memory tools, a failure here uses the status "FAILED", and the message is formatted
// with this tool's name and an error code.
std::int32_t Fail(std::u16string_view code, std::u16string_view message) {
  return UTL_BuildClientResponse(u"FAILED", UTL_FormatToolError(kTool, IO_U8(code), IO_U8(message)));
}

u16string Param(std::int32_t request, std::string_view name) {
  // A missing argument comes back as an empty string, so callers cannot tell an absent argument
  // from an empty one.
  return UTL_GetParamString(request, u"params.arguments." + IO_W(name), u"");
}

// The first non-empty argument of the names, in order.
u16string FirstOf(std::int32_t request, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names) {
    u16string v = Param(request, n);
    if (!v.empty()) return v;
  }
  return {};
}

// Options are compared after control characters are trimmed and ASCII is uppercased, so "file" and
// "FILE" select the same branch.
std::string UpperTrimmed(std::u16string_view text) { return TextUpperAscii(TextTrimControls(IO_U8(text))); }

}  // namespace

std::int32_t FM_Text_Dispatcher(std::int32_t request) {
  const u16string part = IO_FunctionPart(request);
  // "applydiff" is the only function in this category; every other name gets an UNKNOWN_FUNCTION
  // error.
  if (part == u"applydiff") return TT_ApplyDiff(request);
  return INT_BuildErrorJson(u"UNKNOWN_FUNCTION",
                            u"The function '" + part + u"' is not a valid function in the 'TextTools' category.");
}

void INT_RegisterTools_TextTools(std::int32_t& tool_count) { INT_DefineTool(kApplyDiff, tool_count); }

std::int32_t TT_ApplyDiff(std::int32_t request) {
  // The capability check runs before any argument is read, so a disabled tool never touches files,
  // memory or the clipboard.
  if (!MCP_GetCapability("TEXTTOOLS")) return Fail(u"TOOL_DISABLED", u"Tool is disabled by server configuration.");

  // Source.
  std::int32_t kind = 0;
  u16string name, direct;
  bool clipboard_call = false;
  // Source precedence is file, then memory, then direct text, then legacy target_type, and the
  // first non-empty value wins; a call with both file_path and text patches the file.
  if (u16string v = FirstOf(request, {"file_path", "source_file", "path"}); !v.empty()) {
    kind = kIoKindFile;
    name = v;
  } else if (v = FirstOf(request, {"memory_key", "source_key", "key", "source_memory_key"}); !v.empty()) {
    kind = kIoKindMemory;
    name = v;
  } else if (v = FirstOf(request, {"text", "input", "source_text"}); !v.empty()) {
    kind = kIoKindText;
    direct = v;
  } else if (const std::string type = UpperTrimmed(Param(request, "target_type")); !type.empty()) {
    const u16string target = Param(request, "target_name");
    if (type == "FILE") {
      kind = kIoKindFile;
      name = target;
    } else if (type == "MEMORY") {
      kind = kIoKindMemory;
      name = target;
    } else if (type == "CLIPBOARD") {
      // The clipboard is read at once and handled as direct text; clipboard_call is kept so that
      // the output can later go back to the clipboard and the info can report "clipboard".
      kind = kIoKindText;
      direct = INT_GetClipboardText();
      name = u"clipboard";
      clipboard_call = true;
    } else {
      return Fail(u"INVALID_PARAMETER", u"Invalid target_type. Use: file|memory|clipboard.");
    }
  } else {
    return Fail(u"MISSING_PARAMETER", u"No input source specified (file_path|memory_key|text).");
  }
  u16string source, code, message;
  std::string pack, bytes;
  // pack and bytes carry details of the source read, such as its line ending; the line-ending
  // choice and the save step below both use them.
  if (!MCP_IO_ReadSourceTextW(kind, name, direct, source, pack, bytes, code, message)) return Fail(code, message);

  // Patch.
  u16string patch;
  std::u16string_view patch_kind = u"text";
  // Patch precedence is inline text, then a file, then a memory key; each later source is tried
  // only while the patch is still empty.
  patch = FirstOf(request, {"patch_text", "patch_content"});
  if (patch.empty()) {
    if (const u16string path = FirstOf(request, {"patch_file_path", "patch.file_path"}); !path.empty()) {
      if (!UTL_ReadTextFile_W(path, patch)) {
        const auto [code, message] =
            IO_FileReadFailure(path, u"PATCH_FILE_READ_FAILED", u"Failed to read patch_file_path.");
        return Fail(code, message);
      }
      patch_kind = u"file";
    }
  }
  if (patch.empty()) {
    if (const u16string key = FirstOf(request, {"patch_memory_key", "patch.memory_key"}); !key.empty()) {
      // The key is non-empty at this point, so it is empty after trimming only when it holds
      // nothing but control characters.
      if (UpperTrimmed(key).empty()) return Fail(u"MISSING_PARAMETER", u"patch_memory_key is empty.");
      std::int32_t found = 0, from_temp = 0;
      std::string tier;
      const std::string value = MCP_MemoryRecallEx(key, found, from_temp, tier);
      if (!found) return Fail(u"PATCH_MEMORY_NOT_FOUND", u"Patch memory key not found.");
      // The recalled value is UTF-8 and is converted before patching; a found but empty value
      // falls through to the missing-patch error.
      patch = INT_Utf8ToWstr(value);
      patch_kind = u"memory";
    }
  }
  // A patch file or memory value that is empty counts as no patch at all.
  if (patch.empty()) return Fail(u"MISSING_PARAMETER", u"Missing patch (patch_text|patch_file_path|patch_memory_key).");

  const std::int32_t strict = UTL_GetParamLong(request, u"params.arguments.strict_mode", 0) == 1 ? 1 : 0;
  // The line ending comes from an explicit argument first, then from the file_line_ending fact in
  // pack, and is otherwise detected from the source.
  std::string line_ending = UpperTrimmed(Param(request, "line_ending"));
  if (line_ending.empty()) {
    std::string fact;
    MCP_IO_PackGet(pack, "file_line_ending", fact);
    line_ending = UpperTrimmed(IO_W(fact));
  }
  if (line_ending.empty() || line_ending == "AUTO") {
    // CRLF wins if it appears anywhere, then LF, then CR, and text with no line break defaults to
    // CRLF; for example, "a\nb\r\nc" detects as CRLF.
    line_ending = source.find(u"\r\n") != u16string::npos ? "CRLF"
                  : source.find(u'\n') != u16string::npos ? "LF"
                  : source.find(u'\r') != u16string::npos ? "CR"
                                                          : "CRLF";
  }
  u16string error;
  const u16string result = INT_ApplyUnifiedDiffW(source, patch, line_ending, strict, error);
  // Failure is signalled only by a non-empty error; the returned text is not checked.
  if (!error.empty()) return Fail(u"PATCH_APPLY_FAILED", error);
  // changed is 1 only when the patched text differs from the source, so a patch that leaves the
  // text as it was reports 0.
  const std::int32_t changed = result != source ? 1 : 0;

  // JsonDoc owns the payload handle, so the early returns below do not leak it.
  JsonDoc payload(W_JSON_ParseString(u"{}"));
  if (!payload) return Fail(u"JSON_BUILD_FAILED", u"Failed to create payload document.");
  const std::int32_t root = W_JSON_Node_GetRootNode(payload.Get());
  if (root <= 0) return Fail(u"JSON_BUILD_FAILED", u"Failed to get payload root node.");
  const std::int32_t doc = payload.Get();
  W_JSON_ObjectSetStringByPath(doc, u"info.tool", u"TextTools::ApplyDiff");
  W_JSON_ObjectSetStringByPath(doc, u"info.source.kind",
                               clipboard_call          ? u"clipboard"
                               : kind == kIoKindFile   ? u"file"
                               : kind == kIoKindMemory ? u"memory"
                                                       : u"text");
  W_JSON_ObjectSetStringByPath(doc, u"info.patch.kind", patch_kind);
  W_JSON_ObjectSetStringByPath(doc, u"info.options.line_ending", IO_W(line_ending));
  W_JSON_ObjectSetNumberByPath(doc, u"info.options.strict_mode", strict);
  W_JSON_ObjectSetNumberByPath(doc, u"info.changed", changed);

  const std::string output = UpperTrimmed(FirstOf(request, {"output_kind", "output.kind"}));
  // The clipboard receives the result when the output kind is CLIPBOARD, or when the source was
  // the clipboard and the output kind is empty or SAME; the text is also put into the answer.
  if (output == "CLIPBOARD" || (clipboard_call && (output.empty() || output == "SAME"))) {
    UTL_SetClipboardText(result);
    W_JSON_ObjectSetStringByPath(doc, u"message", u"Edit applied to clipboard.");
    W_JSON_ObjectSetStringByPath(doc, u"result_text", result);
  } else {
    std::int32_t output_kind = 0, outcome = 0;
    u16string output_name;
    std::string output_pack;
    // Every other route is handled by the save helper, which gets the root node together with the
    // source details; for a clipboard source it is given "clipboard" as the name.
    if (!MCP_IO_SaveResultToResultNode(request, root, kind, clipboard_call ? u"clipboard" : name, result, pack,
                                       bytes, "utf8", "crlf", 0, changed, output_kind, output_name, output_pack,
                                       outcome, code, message))
      return Fail(code, message);
    W_JSON_ObjectSetStringByPath(doc, u"message", u"Edit applied successfully.");
  }
  return UTL_BuildClientResponse(u"COMPLETED", W_JSON_ToString(doc, 1, 2));
}
