// DataTools: the category dispatcher and the registrar of the group's tool
// definitions. The handlers live in their own files (data_*.cpp).
#include <atomic>
#include <string>

#include "math/math_tools.h"
#include "server/rpc/tool_results.h"
#include "server/tools/tool_directory.h"
#include "tools/io/data_tools.h"
#include "tools/io/io_internal.h"

namespace {

// ---- Definitions ----

constexpr McpParamSpec kGetInfoParams[] = {
    {"source_memory_key", "string", false,
     "Optional. Memory key to read text from. Exactly one source must be supplied."},
    {"file_path", "string", false,
     "Optional. File path to read text from. Relative paths are resolved against BaseDir. Exactly one source must "
     "be supplied."},
    {"text", "string", false, "Optional. Direct text to analyze. Exactly one source must be supplied."},
};

// Each entry gives the name, JSON type, whether it is required, and the description shown to
// clients.
constexpr McpParamSpec kGetLinesParams[] = {
    {"file_path", "string", false,
     "Absolute or relative file path to load text from. Mutually exclusive with source_memory_key and text."},
    {"source_memory_key", "string", false,
     "Memory key to load text from. Mutually exclusive with file_path and text."},
    {"text", "string", false, "Direct text input. Mutually exclusive with file_path and source_memory_key."},
    {"source_type", "string", false,
     "[Legacy] Source type (e.g. 'memory' or 'file'). Do not mix with file_path/source_memory_key/text."},
    {"source_name", "string", false,
     "[Legacy] Source identifier (memory key or file path) used with source_type. Do not mix with "
     "file_path/source_memory_key/text."},
    {"start_line", "integer", true, "Start line number (1-based)."},
    {"line_count", "integer", false, "Number of lines to return (min 1). Default = 1."},
};

constexpr McpParamSpec kFindTextParams[] = {
    {"source_memory_key", "string", false,
     "Optional. Memory key to read content from. Exactly one source must be supplied."},
    {"file_path", "string", false,
     "Optional. File path to read content from. Relative paths are resolved against BaseDir. Exactly one source "
     "must be supplied."},
    {"text", "string", false,
     "Optional. Direct text content to search in. Can be empty string. Exactly one source must be supplied."},
    {"text_to_find", "string", true, "Required. The text/pattern to find. Wildcards supported (* ? #)."},
    {"occurrence", "integer", false,
     "Optional. Which occurrence to find (1=first,2=second,...). Use 0 to report ALL. Default=1."},
    {"start_line", "integer", false, "Optional. 1-based line number to start searching from. Default=1."},
    {"case_sensitive", "boolean", false,
     "Optional. If true, literal searches match exact case. Default=false. (Wildcard matching is currently "
     "case-insensitive in helper.)"},
    {"output_kind", "string", false,
     "Optional. Output channel: text|memory|file|same. For this READ-ONLY tool, 'same' is treated like 'text' "
     "unless an explicit output_* target is provided."},
    {"output_name", "string", false, "Optional. Target name/path when output_kind is memory or file."},
    {"output_memory_key", "string", false,
     "Optional. Store the report into this memory key (synonym for output_kind=memory)."},
    {"output_file_path", "string", false,
     "Optional. Store the report into this file path (synonym for output_kind=file)."},
    {"overwrite", "boolean", false,
     "Optional. If false, writing to an existing file or memory key fails. Default=true."},
    {"memory_persistent", "boolean", false,
     "Optional. If true and output is memory, store persistently (survives sessions). Default=false."},
};

// find and replace_with are marked required, matching DT_Replace, which rejects a missing find and
// a missing replace_with but accepts an empty replace_with.
constexpr McpParamSpec kReplaceParams[] = {
    {"source_memory_key", "string", false,
     "Data source. Memory key input (in-place update by default). Mutually exclusive with 'file_path' and 'text'."},
    {"file_path", "string", false,
     "Data source. File path input (in-place update by default). Mutually exclusive with 'source_memory_key' and "
     "'text'."},
    {"text", "string", false,
     "Data source. Direct text input (no in-place storage). Mutually exclusive with 'source_memory_key' and "
     "'file_path'."},
    {"find", "string", true, "Substring to find. Must not be empty."},
    {"replace_with", "string", true, "Replacement string. Required but may be empty to remove matches."},
    {"case_sensitive", "boolean", false, "If true, case-sensitive search. Default: false."},
    {"output_kind", "string", false,
     "Optional output routing. One of: 'same' (default), 'text', 'memory', 'file'. If omitted, output defaults to "
     "same as input (file/memory) or inline text."},
    {"output_memory_key", "string", false, "If output_kind='memory', stores result into this memory key."},
    {"output_file_path", "string", false, "If output_kind='file', writes result to this file path."},
    {"overwrite", "boolean", false, "If output_kind='file' and the file exists, overwrite it. Default: true."},
    {"memory_persistent", "boolean", false,
     "If output_kind='memory', store permanently when true; otherwise temporary. Default: false."},
};

constexpr McpParamSpec kLoopStartParams[] = {
    {"instruction", "string", true,
     "The template instruction containing the {i:expression} placeholder. Expression must use #value."},
    {"start_value", "integer", true, "The starting value for the loop counter (e.g., 1)."},
    {"end_value", "integer", true, "The final value for the loop counter (e.g., 10)."},
    {"loop_key", "string", true,
     "Unique identifier for this loop (letter or word). Used to retrieve state in subsequent LoopStep calls."},
    {"step_value", "integer", false,
     "Optional increment amount. Use 1 for counting up, -1 for counting down. Defaults to 1."},
};

constexpr McpParamSpec kLoopStepParams[] = {
    {"loop_key", "string", true,
     "The unique identifier of the loop to advance (must match the key used in LoopStart)."},
};

// The description of file_path matches DT_Split, where a non-empty file_path is read before any
// other source is looked at.
constexpr McpParamSpec kSplitParams[] = {
    {"file_path", "string", false, "Optional. Path to a text file to split. If provided, it is used as the data source."},
    {"source_memory_key", "string", false,
     "Optional. Memory key of the source text. Used only if 'file_path' is not provided."},
    {"text", "string", false,
     "Optional. Direct source text to split. Used only if neither 'file_path' nor 'source_memory_key' is provided."},
    {"delimiter", "string", true,
     "The string to use as a separator. If empty or missing, defaults to a single space."},
};

// The descriptions match DT_SortList: a key that names an existing file is rewritten like
// file_path, and delimiter is ignored for files, which are always sorted by lines.
constexpr McpParamSpec kSortListParams[] = {
    {"list", "string", false,
     "Optional. The input text to sort. Items are split using 'delimiter' (default 'auto'). Use this OR "
     "'source_memory_key' OR 'file_path'. For line-based lists, send line breaks as \\n or \\r\\n in JSON."},
    {"delimiter", "string", false,
     "Optional. Controls how 'list' is split into items. Defaults to 'auto'. Recommended values: 'auto', 'lf', "
     "'crlf', 'comma', 'semicolon', 'tab', 'pipe'. Notes: In JSON, LF is '\\n', CRLF is '\\r\\n', TAB is '\\t'."},
    {"source_memory_key", "string", false,
     "Optional. Memory key of the text to sort. Overrides 'list'. If this resolves to a file path, the file is "
     "rewritten and verified."},
    {"file_path", "string", false,
     "Optional. Path to a text file. If provided, the file is rewritten with the sorted items and verified."},
    {"sort_order", "string", false, "Optional. 'ascending' or 'descending'. Defaults to 'ascending'."},
    {"case_sensitive", "boolean", false, "Optional. If true, performs a case-sensitive sort. Defaults to false."},
};

constexpr McpParamSpec kRegexSearchParams[] = {
    {"text", "string", false,
     "Optional data source. Source text to search in. Use this OR source_memory_key OR file_path (exactly one)."},
    {"source_memory_key", "string", false,
     "Optional data source. Memory key containing the source text. Use this OR text OR file_path (exactly one)."},
    {"file_path", "string", false,
     "Optional data source. File path to read text from. Use this OR text OR source_memory_key (exactly one)."},
    {"regex_pattern", "string", true,
     "Required. Regular expression pattern (Corvane REGEXPR subset). Examples: '[a-z]+', '[0-9]+', "
     "'^Start.*End$'."},
    {"start_at", "integer", false, "Optional. 1-based start position for the search. Default=1."},
    {"max_matches", "integer", false, "Optional. Maximum matches returned. Default=500. Hard-capped (server safety)."},
    {"max_steps", "integer", false,
     "Optional. Maximum REGEX scan loop steps. Default=20000. Hard-capped (server safety)."},
    {"return", "string", false, "Optional. Output mode: 'strings' (default) or 'objects' (text,pos,len)."},
    {"include_empty_matches", "boolean", false,
     "Optional. If true, include zero-length matches (advanced). Default=false."},
};

constexpr McpParamSpec kRegexReplaceParams[] = {
    {"text", "string", false,
     "Optional. The source text to perform the replacement on. Use this OR source_memory_key."},
    {"source_memory_key", "string", false,
     "Optional. The memory key of the source text. Overrides the 'text' parameter."},
    {"regex_pattern", "string", true,
     "The regular expression pattern to find (e.g., '[a-z]+', 'word\\d*', '(group1)(group2)'). Supports a limited "
     "regex subset."},
    {"replace_with", "string", true,
     "The replacement pattern. Use \\0 for the whole match, \\1 for the first captured group, \\2 for the second, "
     "etc. Supports basic escaped characters."},
};

// The four fields are the full tool name, the title, the description and the parameter table.
constexpr McpToolSpec kGetInfo = {
    "DataTools::GetInfo", "Get Text / Source Info",
    "Analyzes a source (memory key, file path, or direct text) and returns structured information about the "
    "content (length, line count, UTF-8 byte size) plus file-encoding hints if the source was loaded from a file. "
    "Provide exactly one source: 'source_memory_key' OR 'file_path' OR 'text'.",
    kGetInfoParams};
constexpr McpToolSpec kGetLines = {
    "DataTools::GetLines", "Get Lines from Text Source",
    "Retrieves a range of lines (1-based) from a text input source (file, memory, or direct text). Returns a JSON "
    "payload with total_lines, start_line, end_line, and lines[].",
    kGetLinesParams};
constexpr McpToolSpec kFindText = {
    "DataTools::FindText", "Find Text in Lines",
    "Searches for a text pattern in a source (memory key, file path, or direct text). Provide exactly one source: "
    "'source_memory_key' OR 'file_path' OR 'text'. Supports wildcard patterns (* ? #). Returns a human-readable "
    "report.",
    kFindTextParams};
constexpr McpToolSpec kReplace = {
    "DataTools::Replace", "Replace Substring",
    "Performs a find-and-replace operation on text from ONE data source. REQUIRED: Provide exactly ONE of: "
    "'source_memory_key' OR 'file_path' OR 'text'. DEFAULT OUTPUT: If the source is 'file_path' or "
    "'source_memory_key', the tool overwrites the same source. If the source is direct 'text', the tool returns "
    "the updated text inline. OPTIONAL OUTPUT ROUTING (new IO interface): You may redirect output using: "
    "'output_kind' (same|text|memory|file), 'output_memory_key', 'output_file_path', 'overwrite', and memory "
    "persistence flags. Supports optional 'case_sensitive' (default: false).",
    kReplaceParams};
constexpr McpToolSpec kLoopStart = {
    "DataTools::LoopStart", "Initialize LLM Loop",
    "Creates a persistent counting loop that generates sequential instructions. The instruction must contain the "
    "**{i:expression}** placeholder, where 'i' is the loop counter.The **expression** MUST use the variable "
    "**#value** (e.g., '#value#-1') to prevent corruption of function names (like SIN).\r\nA safe example is: "
    "'Calculate a_{i:#value#} = (a_{i:#value#-1} + a_{i:#value#-2}) mod 10'\r\n",
    kLoopStartParams};
constexpr McpToolSpec kLoopStep = {
    "DataTools::LoopStep", "Advance LLM Loop",
    "Retrieves the next instruction from a running loop. Replaces the '(value)' placeholder with the current "
    "counter, increments the counter, and stores the updated state. When the loop completes, deletes the state and "
    "returns a completion message.",
    kLoopStepParams};

constexpr McpToolSpec kSplit = {
    "DataTools::Split", "Split String",
    "Splits a string into a list of substrings based on a delimiter. Provide exactly ONE data source: 'file_path' OR "
    "'source_memory_key' OR 'text'. Delimiter supports escaped sequences like \\n, \\t, \\uXXXX.",
    kSplitParams};
constexpr McpToolSpec kSortList = {
    "DataTools::SortList", "Sort List of Strings",
    "Sorts items from one of: 'list', 'source_memory_key', or 'file_path'. If a file is used, the file is rewritten "
    "with the sorted items and verified (restored on failure). Input splitting is controlled by optional "
    "'delimiter' (default 'auto'). JSON line breaks: use \\n (LF) or \\r\\n (CRLF).",
    kSortListParams};
constexpr McpToolSpec kRegexSearch = {
    "DataTools::RegexSearch", "Regular Expression Search",
    "Finds all substrings matching a regex pattern using the Corvane REGEXPR engine. Provide exactly ONE source: "
    "'text' OR 'source_memory_key' OR 'file_path'. Returns JSON with matches, count and truncation info. "
    "Limitations: QN REGEXPR is not PCRE/ECMA (no lookaheads; use [0-9], [A-Za-z_], etc.).",
    kRegexSearchParams};
constexpr McpToolSpec kRegexReplace = {
    "DataTools::RegexReplace", "Regular Expression Replace",
    "Finds all occurrences matching a regular expression and replaces them using a replacement pattern that can "
    "include back-references (e.g., \\1). Supports a subset of common regex features. Note: This uses a specific "
    "engine with limited functionality compared to full PCRE/ECMAScript engines (e.g., no support for advanced "
    "replacement features or lookaheads in patterns).",
    kRegexReplaceParams};

// ---- Dispatch ----

struct Row {
  // The lower-case function part that IO_FunctionPart must return for this row to match.
  std::u16string_view function;
  std::int32_t (*handler)(std::int32_t request);
};

// In the group's order. The aliases of the web group (fetchtext,
// extracttext) come after these, from DT_SetWebHandlers. Whatever runs
// them, their state is the web tool's: the router's alias table
// (INT_ResolveToolName) says so for every path in.
constexpr Row kRows[] = {
    {u"getinfo", DT_GetInfo},
    {u"getlines", DT_GetLines},
    {u"findtext", DT_FindText},
    {u"sortlist", DT_SortList},
    {u"replace", DT_Replace},
    {u"split", DT_Split},
    {u"loopstart", FM_Data_LoopStart},
    {u"loopstep", FM_Data_LoopStep},
    {u"regexsearch", DT_RegexSearch},
    {u"regexreplace", DT_RegexReplace},
    {u"loopcalc", FM_Math_LoopCalc},
};

using Handler = std::int32_t (*)(std::int32_t request);
// Set by DT_SetWebHandlers and read by FM_Data_Dispatcher. They are atomic, so a set and a
// dispatch on different threads do not race on the pointer.
std::atomic<Handler> g_fetch_text{nullptr}, g_extract_text{nullptr};

}  // namespace

// Either handler may be null; a null handler leaves its function name unknown to the dispatcher.
void DT_SetWebHandlers(Handler fetch_text, Handler extract_text) {
  g_fetch_text = fetch_text;
  g_extract_text = extract_text;
}

// Rows are tried in order and matched exactly, so only the lower-case names in kRows (then
// fetchtext and extracttext) are found. For any other name, the raw error JSON is returned.
std::int32_t FM_Data_Dispatcher(std::int32_t request) {
  const std::u16string part = IO_FunctionPart(request);
  for (const Row& r : kRows)
    if (r.function == part) return r.handler(request);
  // Each atomic is loaded once, so the handler that is called is the one that was tested for null.
  const Handler web = part == u"fetchtext" ? g_fetch_text.load() : part == u"extracttext" ? g_extract_text.load() : nullptr;
  if (web != nullptr) return web(request);
  return INT_BuildErrorJson(u"UNKNOWN_FUNCTION",
                            u"The function '" + part + u"' is not a valid function in the 'DataTools' category.");
}

void INT_RegisterTools_DataTools(std::int32_t& tool_count) {
  // The group's order: GetInfo, GetLines, FindText, SortList, Replace, Split,
  // LoopStart, LoopStep, RegexSearch, RegexReplace, LoopCalc.
  // The loop calculator's own description, marked as the alias it is.
  static const std::string loop_calc = INT_LoopCalcDescription() + " (Alias for MathTools::LoopCalc)";
  // This definition is made at run time because its description and parameters come from calls,
  // unlike the constexpr specs above.
  const McpToolSpec calc = {"DataTools::LoopCalc", "Batch Loop Formula Calculator (Alias)", loop_calc, INT_LoopCalcParams()};
  // The order matches kRows and the order named in the comment above.
  for (const McpToolSpec* def : {&kGetInfo, &kGetLines, &kFindText, &kSortList, &kReplace, &kSplit, &kLoopStart, &kLoopStep, &kRegexSearch, &kRegexReplace, &calc})
    INT_DefineTool(*def, tool_count);
}
