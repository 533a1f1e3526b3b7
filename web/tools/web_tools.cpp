// The WebTools group: its tool records and its dispatcher.
#include "web/tools/web_tools.h"

#include <array>

#include "foundation/log.h"
#include "json/encoding.h"
#include "server/core/settings.h"
#include "server/rpc/tool_results.h"
#include "server/tools/tool_directory.h"
#include "server/tools/tool_states_json.h"

namespace {

// The routing parameters that close every list.
constexpr McpParamSpec kOutputKind = {"output_kind", "string", false,
                                      "Optional output routing. One of: 'same' (default), 'text', 'memory', 'file'."};
// The routing parameters are shared by value across the lists. Each record holds a name, a JSON
// type, whether the parameter is required, and a description.
constexpr McpParamSpec kOutputMemoryKey = {"output_memory_key", "string", false,
                                           "If output_kind='memory', stores result into this memory key."};
constexpr McpParamSpec kOutputFilePath = {"output_file_path", "string", false,
                                          "If output_kind='file', writes result to this file path."};
// kOverwriteA and kOverwriteD differ only in the punctuation of the description. D is used only by
// FetchMany; A is used by the other four lists.
constexpr McpParamSpec kOverwriteA = {"overwrite", "boolean", false,
                                      "If output_kind='file' and the file exists, overwrite it. Default: true."};
constexpr McpParamSpec kOverwriteD = {"overwrite", "boolean", false,
                                      "If output_kind='file' and the file exists, overwrite it. Default true."};
// kPersistentB states the default and is used by FetchText and Search. kPersistentC omits the
// default and is used by FetchHeaders and FetchMany. ExtractText's list has no memory_persistent.
constexpr McpParamSpec kPersistentB = {
    "memory_persistent", "boolean", false,
    "If output_kind='memory', store permanently when true; otherwise temporary. Default: false."};
constexpr McpParamSpec kPersistentC = {"memory_persistent", "boolean", false,
                                       "If output_kind='memory', store permanently when true."};

// In every list, the tool's own parameters come first, then kOutputKind, kOutputMemoryKey,
// kOutputFilePath and an overwrite record.
constexpr McpParamSpec kFetchTextParams[] = {
    {"url", "string", true, "HTTP(S) URL to fetch. Required."},
    {"headers", "string", false, "Optional extra request headers in format: Key=Val*Key2=Val2"},
    {"max_chars", "number", false, "Maximum characters returned/stored after decoding/extraction. Default: 50000."},
    {"extract_text", "boolean", false,
     "If true, strips HTML to readable text when response looks like HTML. Default: true."},
    {"no_redirect", "boolean", false, "If true, disables HTTP redirects. Default: false."},
    {"no_ssl_check", "boolean", false, "If true, disables SSL cert validation. Default: false."},
    {"user_agent_index", "number", false, "Optional user-agent index used by the HTTP client helper."},
    kOutputKind, kOutputMemoryKey, kOutputFilePath, kOverwriteA, kPersistentB,
};

// ExtractText lists only max_chars and the routing parameters.
constexpr McpParamSpec kExtractTextParams[] = {
    {"max_chars", "number", false, "Maximum characters returned/stored after extraction. Default: 50000."},
    kOutputKind, kOutputMemoryKey, kOutputFilePath, kOverwriteA,
};

// FetchHeaders has max_redirects and no max_chars, since a HEAD response carries no body to cut.
constexpr McpParamSpec kFetchHeadersParams[] = {
    {"url", "string", true, "HTTP(S) URL to query. Required."},
    {"headers", "string", false, "Optional extra request headers in format: Key=Val*Key2=Val2."},
    {"no_redirect", "boolean", false, "If true, do not follow redirects. Default: false."},
    {"max_redirects", "number", false, "Maximum redirect hops to follow. Default: 10."},
    {"no_ssl_check", "boolean", false, "If true, disables SSL cert validation. Default: false."},
    {"user_agent_index", "number", false, "Optional user-agent index used by the HTTP helper."},
    kOutputKind, kOutputMemoryKey, kOutputFilePath, kOverwriteA, kPersistentC,
};

// Search is the only list with a required "query" instead of a URL. It also offers include_raw
// with its own cap, raw_max_chars.
constexpr McpParamSpec kSearchParams[] = {
    {"query", "string", true, "Search query. Required."},
    {"provider", "string", false, "Search provider. Currently supported: 'serper' (default)."},
    {"endpoint", "string", false, "Optional provider endpoint override URL."},
    {"max_results", "number", false, "Maximum number of results. Default: 10 (clamped 1..50)."},
    {"hl", "string", false, "Language hint (e.g. 'de', 'en'). Default: 'de'."},
    {"gl", "string", false, "Geo hint (e.g. 'de', 'us'). Default: 'de'."},
    {"safe", "boolean", false, "Safe search when supported by provider. Default: true."},
    {"include_raw", "boolean", false, "If true, include provider raw JSON (capped). Default: false."},
    {"raw_max_chars", "number", false, "Max chars for raw JSON when include_raw=true. Default: 20000."},
    {"headers", "string", false, "Optional extra request headers: Key=Val*Key2=Val2"},
    {"user_agent_index", "number", false, "Optional user-agent index used by the HTTP client helper."},
    {"no_redirect", "boolean", false, "If true, disables HTTP redirects. Default: false."},
    {"no_ssl_check", "boolean", false, "If true, disables SSL cert validation. Default: false."},
    kOutputKind, kOutputMemoryKey, kOutputFilePath, kOverwriteA, kPersistentB,
};

// "urls" is declared with the JSON type "array". All other lists take a single URL string.
constexpr McpParamSpec kFetchManyParams[] = {
    {"urls", "array", true, "Array of HTTP(S) URLs to fetch. Required."},
    {"headers", "string", false, "Optional extra request headers in format: Key=Val*Key2=Val2."},
    {"per_url_max_chars", "number", false, "Max chars returned per URL item. Default 50000. Clamped 100..500000."},
    {"extract_text", "boolean", false, "If true, converts HTML to readable text. Default true."},
    {"fail_fast", "boolean", false, "If true, stop on first failure. Default false."},
    {"delay_ms", "number", false, "Optional delay between requests (milliseconds). Default 0."},
    {"no_redirect", "boolean", false, "If true, disables HTTP redirects. Default false."},
    {"no_ssl_check", "boolean", false, "If true, disables SSL cert validation. Default false."},
    {"user_agent_index", "number", false, "Optional user-agent index used by the HTTP helper."},
    kOutputKind, kOutputMemoryKey, kOutputFilePath, kOverwriteD, kPersistentC,
};

// Each tool record holds name, title, description and parameter list. The text after "WebTools::"
// in the name, lower-cased, is the dispatcher's key in kRoutes.
constexpr McpToolSpec kFetchText = {
    "WebTools::FetchText", "Fetch Web Page Text (no browser)",
    "Fetches a URL via HTTP(S), decodes the response, optionally strips HTML to readable text, "
    "then routes output using output_kind (same|text|memory|file).",
    kFetchTextParams};
constexpr McpToolSpec kExtractText = {
    "WebTools::ExtractText", "Extract readable text from HTML",
    "Loads HTML from input (text/memory/file), strips tags/scripts/styles, decodes basic entities, "
    "then routes output via output_kind (same|text|memory|file).",
    kExtractTextParams};
constexpr McpToolSpec kFetchHeaders = {
    "WebTools::FetchHeaders", "Fetch HTTP headers (HEAD)",
    "Fetches HTTP(S) response headers using HEAD, optionally follows redirects, and returns a compact JSON summary. "
    "Routes output via output_kind (same|text|memory|file).",
    kFetchHeadersParams};
constexpr McpToolSpec kSearch = {
    "WebTools::Search", "Web Search (JSON provider)",
    "Runs a web search via a JSON provider (default: Serper) and returns a compact JSON list of results "
    "(title/url/snippet). API keys are provided exclusively via server config file (SerperAPIKey). "
    "Routes output via output_kind (same|text|memory|file).",
    kSearchParams};
constexpr McpToolSpec kFetchMany = {
    "WebTools::FetchMany", "Fetch multiple URLs",
    "Fetches multiple URLs, decodes content, optionally extracts readable text, and returns a compact JSON array. "
    "Routes output via output_kind (same|text|memory|file).",
    kFetchManyParams};

// One dispatcher entry: a function part paired with the handler that answers the request.
struct Route {
  std::string_view function;
  std::int32_t (*handler)(std::int32_t request);
};

// The entries are compared with == against the function part, so they are written in lower case.
// Each tool name in the records has one entry here.
constexpr std::array<Route, 5> kRoutes = {{
    {"fetchtext", WebTools::FetchText},
    {"extracttext", WebTools::ExtractText},
    {"fetchheaders", WebTools::FetchHeaders},
    {"search", WebTools::Search},
    {"fetchmany", WebTools::FetchMany},
}};

}  // namespace

// The group name, dispatcher and registration function that the server's group table needs.
MCP_ToolGroup WEB_WebToolsGroup() { return {"WebTools", FM_Web_Dispatcher, INT_RegisterTools_WebTools}; }

std::int32_t FM_Web_Dispatcher(std::int32_t request) {
  // A linear scan over the five routes; the first exact match answers the request.
  const std::string part = INT_GetToolFunctionPart(request);
  for (const Route& r : kRoutes)
    if (r.function == part) return r.handler(request);
  // The part is converted from UTF-8 for the message. For example, "WebTools::Foo" answers
  // UNKNOWN_FUNCTION naming the part it received.
  return INT_BuildErrorJson(u"UNKNOWN_FUNCTION", u"The function '" + INT_Utf8ToWstr(part) +
                                                     u"' is not a valid function in the 'WebTools' category.");
}

void INT_DefineTool_WebTools_FetchText(std::int32_t& tool_count) { INT_DefineTool(kFetchText, tool_count); }
void INT_DefineTool_WebTools_ExtractText(std::int32_t& tool_count) { INT_DefineTool(kExtractText, tool_count); }
void INT_DefineTool_WebTools_FetchHeaders(std::int32_t& tool_count) { INT_DefineTool(kFetchHeaders, tool_count); }
void INT_DefineTool_WebTools_FetchMany(std::int32_t& tool_count) { INT_DefineTool(kFetchMany, tool_count); }

// Search is defined only when web search is enabled. Otherwise the reason is logged at level 2,
// and tool_count is never passed on.
void INT_DefineTool_WebTools_Search(std::int32_t& tool_count) {
  if (MCP_GetWebSearchEnabled() == 0) {
    MCP_Log(2, "WebTools::Search not registered (SerperAPIKey not found in mcp_config.json).");
    return;
  }
  INT_DefineTool(kSearch, tool_count);
}

// Registration follows this order. Search, fourth, is the only definition that can be skipped.
void INT_RegisterTools_WebTools(std::int32_t& tool_count) {
  INT_DefineTool_WebTools_FetchText(tool_count);
  INT_DefineTool_WebTools_ExtractText(tool_count);
  INT_DefineTool_WebTools_FetchHeaders(tool_count);
  INT_DefineTool_WebTools_Search(tool_count);
  INT_DefineTool_WebTools_FetchMany(tool_count);
}
