// DataTools::LoopStart and DataTools::LoopStep: a counted loop that hands a
// client one instruction per call, its state a small JSON text in the TEMP
// memory tier under "Loop-Tool-" + the loop key.
#include <algorithm>

#include "foundation/log.h"
#include "foundation/log_line.h"
#include "json/json.h"
#include "math/formula.h"
#include "server/rpc/tool_results.h"
#include "server/util/text_util.h"
#include "tools/io/data_tools.h"
#include "foundation/text_helpers.h"
#include "tools/io/io_internal.h"
#include "tools/io/memory.h"

namespace {

using std::u16string;

// Start, end and step are each held to plus or minus 1000000 when read, so the int32 casts before
// storage keep their values.
constexpr std::int64_t kLoopBound = 1000000;
// Storing, reading and deleting all build the memory key as this prefix followed by the loop key,
// so a loop named "rows" lives under "Loop-Tool-rows"; all three must build it the same way.
constexpr std::u16string_view kPrefix = u"Loop-Tool-";

std::string N(std::int64_t n) { return SRV_Plain(n); }

// Logs the internal text at level 1 and answers the client with a different, user-facing text
// under status ERROR.
std::int32_t Fail(const std::string& error, const std::string& log) {
  MCP_Log(1, log);
  return UTL_BuildClientResponse(u"ERROR", IO_W(error));
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  text = X_ReplaceText(text, from, to, 1, 0, 0);
}

}  // namespace

// Builds a fresh JSON object with the five loop values, serialises it and stores the text; returns
// 0 if the object cannot be created or serialises to nothing, otherwise the result of
// MCP_MemoryStore.
std::int32_t UTL_StoreLoopState(std::string_view key, std::string_view instruction, std::int32_t start,
                                std::int32_t end, std::int32_t current, std::int32_t step) {
  const std::int32_t doc = W_JSON_ParseString(u"{}");
  if (doc <= 0) {
    MCP_Log(1, "UTL_StoreLoopState: Failed to create JSON object.");
    return 0;
  }
  W_JSON_ObjectSetStringByPath(doc, u"instruction", IO_W(instruction));
  W_JSON_ObjectSetNumberByPath(doc, u"start", start);
  W_JSON_ObjectSetNumberByPath(doc, u"end", end);
  W_JSON_ObjectSetNumberByPath(doc, u"current", current);
  W_JSON_ObjectSetNumberByPath(doc, u"step", step);
  const u16string text = W_JSON_ToString(doc, 0, 0);
  // The handle is freed before the empty check, so neither path after serialisation keeps it open.
  W_JSON_FreeHandle(doc);
  if (text.empty()) {
    MCP_Log(1, "UTL_StoreLoopState: Serialization failed.");
    return 0;
  }
  const std::int32_t ok = MCP_MemoryStore(u16string(kPrefix) + IO_W(key), text, kMemTemp, 0, 0);
  if (ok)
    MCP_LogLine(3) << "UTL_StoreLoopState: Stored state for key '" << std::string(key) << "' (Current: " << current
                   << ").";
  else
    MCP_Log(1, "UTL_StoreLoopState: MCP_MemoryStore failed for key '" + std::string(key) + "'.");
  return ok;
}

// Returns 1 only when the entry exists, parses as JSON and has a non-empty instruction; the four
// numbers never cause a failure, since an unreadable one takes its fallback.
std::int32_t UTL_GetLoopState(std::string_view key, std::string& instruction, std::int32_t& start, std::int32_t& end,
                              std::int32_t& current, std::int32_t& step) {
  const u16string mkey = u16string(kPrefix) + IO_W(key);
  const std::string k(key);
  if (!X_AU(mkey)) {
    MCP_Log(1, "UTL_GetLoopState: Error: Loop key '" + k + "' not found in memory.");
    return 0;
  }
  const u16string raw = MCP_MemoryRecall(mkey);
  // The state is a memory value: its length is logged, not its text.
  MCP_LogLine(3) << "UTL_GetLoopState: Retrieved raw state for key '" << k << "' (length "
                 << static_cast<std::int64_t>(raw.size()) << ").";
  // An empty stored text is not parsed and is reported the same way as a parse failure.
  const std::int32_t doc = raw.empty() ? 0 : W_JSON_ParseString(raw);
  if (doc <= 0) {
    MCP_Log(1, "UTL_GetLoopState: Error: Failed to parse loop state JSON for key '" + k + "'.");
    return 0;
  }
  instruction = IO_U8(W_JSON_GetStringByPath(doc, u"/instruction"));
  MCP_LogLine(3) << "UTL_GetLoopState: Retrieved '/instruction' value of length "
                 << static_cast<std::int64_t>(instruction.size()) << ".";
  if (instruction.empty()) {
    // The handle is freed on this early return as well as at the end.
    W_JSON_FreeHandle(doc);
    MCP_Log(1, "UTL_GetLoopState: Error: Loop state for key '" + k + "' is missing 'instruction' field.");
    return 0;
  }
  // A missing number is read as "0" and gives 0, not the fallback. A result of 0 is accepted only
  // when the text is exactly "0"; any other text that converts to 0 is taken as a failed
  // conversion and gives the fallback.
  auto number = [&](std::u16string_view path, std::int32_t fallback, const std::string& tail) {
    u16string text = W_JSON_GetNumberByPath(doc, path);
    if (text.empty()) text = u"0";
    MCP_LogLine(3) << "UTL_GetLoopState: Retrieved '" << IO_U8(path) << "' value: " << IO_U8(text);
    const std::int64_t v = IO_RoundedNumber(text);
    if (v == 0 && text != u"0") {
      MCP_Log(4, "UTL_GetLoopState: '" + IO_U8(path) + "' value conversion failed for key '" + k + tail);
      return fallback;
    }
    // Values outside int32 are clamped, so 3000000000 becomes 2147483647.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  };
  start = number(u"/start", 1, "'. Using default 1.");
  end = number(u"/end", 100, "'. Using default 100.");
  // The fallback for current is start, so start must be read first.
  current = number(u"/current", start, "'. Using start value " + N(start));
  step = number(u"/step", 1, "'. Using default 1.");
  W_JSON_FreeHandle(doc);
  MCP_LogLine(3) << "UTL_GetLoopState: Successfully retrieved state for key '" << k << "': start=" << start << ", end="
                 << end << ", current=" << current << ", step=" << step << ".";
  return 1;
}

std::u16string INT_LoopStepFollowUpText(std::u16string_view key) {
  return u"After completing this, please call 'DataTools::LoopStep' again with loop_key: '" + u16string(key) + u"'.";
}

std::int32_t FM_Data_LoopStart(std::int32_t request) {
  MCP_LogLine(3) << "FM_Data_LoopStart: Function entered.";
  u16string instruction, key;
  std::int64_t start = 0, end = 0, step = 1;
  if (!IO_ArgText(request, "instruction", instruction))
    return Fail("Error: Required 'instruction' parameter is missing or empty.",
                "FM_Data_LoopStart: instruction extraction failed.");
  if (!IO_ArgLong(request, "start_value", -kLoopBound, kLoopBound, start))
    return Fail("Error: Required 'start_value' parameter is missing or invalid.",
                "FM_Data_LoopStart: start_value extraction failed.");
  if (!IO_ArgLong(request, "end_value", -kLoopBound, kLoopBound, end))
    return Fail("Error: Required 'end_value' parameter is missing or invalid.",
                "FM_Data_LoopStart: end_value extraction failed.");
  if (!IO_ArgText(request, "loop_key", key))
    return Fail("Error: Required 'loop_key' parameter is missing or empty.", "FM_Data_LoopStart: loop_key extraction failed.");
  // A missing or rejected step_value is not an error: the step becomes 1.
  if (!IO_ArgLong(request, "step_value", -kLoopBound, kLoopBound, step)) step = 1;
  // A step of 0 would hand out the same instruction for ever.
  if (step == 0)
    return Fail("Error: Invalid step. step_value must not be 0.", "FM_Data_LoopStart: Invalid range logic.");
  // The step must point from start toward end: start 10, end 1, step 1 is refused, as is start 1,
  // end 10, step -1. start equal to end passes with either sign and gives one instruction.
  if ((step > 0 && end < start) || (step < 0 && end > start))
    return Fail("Error: Invalid range. With step " + N(step) + ", start_value (" + N(start) +
                    ") cannot reach end_value (" + N(end) + ").",
                "FM_Data_LoopStart: Invalid range logic.");
  const std::string text = IO_U8(instruction);
  // Only the first "{i:" and the first '}' after it are checked; "Row {i:x+1%3}" gives the
  // expression "x+1%3", which the precedence check examines.
  if (const std::size_t open = text.find("{i:"); open != text.npos) {
    if (const std::size_t close = text.find('}', open + 3); close != text.npos) {
      const std::string expression = text.substr(open + 3, close - open - 3);
      if (INT_HasModPrecedenceRisk(expression)) {
        const std::string error = "Error: The instruction formula '{i:" + expression +
                                  "}' contains a potential Operator Precedence error (A+B%C).\r\nPlease use "
                                  "parentheses: '(A+B)%C'.";
        return Fail(error, "FM_Data_LoopStart: " + error);
      }
    }
  }
  const std::string k = IO_U8(key);
  // The loop begins with current equal to start.
  if (!UTL_StoreLoopState(k, text, static_cast<std::int32_t>(start), static_cast<std::int32_t>(end),
                          static_cast<std::int32_t>(start), static_cast<std::int32_t>(step)))
    return Fail("Error: Failed to store initial loop state in memory." + IO_MemoryRefusalTail(),
                "FM_Data_LoopStart: UTL_StoreLoopState failed for key '" + k + "'.");
  const std::string done = "Loop '" + k + "' initialized: " + N(start) + " to " + N(end) + " (step " + N(step) +
                           "). Now go on and invoke Datatools::LoopStep via a Tool-Call and follow the instructions "
                           "provided in response.";
  MCP_Log(2, "FM_Data_LoopStart: " + done);
  return UTL_BuildClientResponse(u"COMPLETED", IO_W(done));
}

// Each call either ends the loop or returns one expanded instruction and saves the counter
// advanced by one step.
std::int32_t FM_Data_LoopStep(std::int32_t request) {
  u16string key;
  if (!IO_ArgText(request, "loop_key", key))
    return UTL_BuildClientResponse(u"ERROR", u"Error: Required 'loop_key' parameter is missing or invalid.");
  const std::string k = IO_U8(key);
  std::string instruction;
  std::int32_t start = 0, end = 0, current = 0, step = 0;
  if (!UTL_GetLoopState(k, instruction, start, end, current, step))
    return UTL_BuildClientResponse(u"ERROR", u"Error retrieving loop state. Loop may not exist or has finished.");
  // With start 1, end 3 and step 1, calls see current 1, 2 and 3 and return instructions; the
  // fourth call sees 4, deletes the state and reports completion.
  const bool finished = step > 0 ? current > end : current < end;
  if (finished) {
    // Exactly this loop's entry: wildcard characters in a key are no pattern.
    MCP_MemoryDeleteKey(u16string(kPrefix) + key);
    return UTL_BuildClientResponse(u"COMPLETED", u"Loop sequence completed. State deleted.");
  }
  // UTL_ExpandLoopPlaceholders runs first, then the literal markers are replaced. "#value#" is
  // replaced before "#value", so with current 5 the text "#value#" becomes "5" rather than "5#".
  std::string text = UTL_ExpandLoopPlaceholders(instruction, current, "#value");
  const std::string counter = N(current);
  ReplaceAll(text, "#value#", counter);
  ReplaceAll(text, "#value", counter);
  ReplaceAll(text, "{i}", counter);
  // The sum is formed in 64 bits and clamped, so a current near the int32 limit cannot wrap to a
  // negative number.
  const std::int64_t next = static_cast<std::int64_t>(current) + step;
  if (!UTL_StoreLoopState(k, instruction, start, end,
                          static_cast<std::int32_t>(std::clamp<std::int64_t>(next, INT32_MIN, INT32_MAX)), step))
    MCP_Log(4, "FM_Data_LoopStep: Failed to save state increment.");
  // Each instruction is followed, after CRLF, by the text telling the client to call LoopStep
  // again with the same key.
  return UTL_BuildClientResponse(u"COMPLETED", IO_W(text) + u"\r\n" + INT_LoopStepFollowUpText(key));
}
