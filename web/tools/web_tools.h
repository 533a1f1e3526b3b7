// WebTools: the tool group through which clients reach the web. FetchText
// reads one page as text, ExtractText turns HTML the client already holds
// into text, FetchHeaders reports a URL's response headers hop by hop,
// FetchMany fetches up to 50 URLs in one call and Search asks the search
// provider. Every request goes through the HTTP client (web/http) with its
// bounds; every result is routed like the other text tools' (inline, to a
// memory key or to a file) and answered as a client response whose text is
// the pretty-printed result payload, every failure as a tool error object.
//
// The program's entry puts the group into the server's group table and
// hands FetchText and ExtractText to DataTools, whose "fetchtext" and
// "extracttext" run them with the same request.
#pragma once

#include <cstdint>

#include "server/core/groups.h"

// The group-table entry: {"WebTools", FM_Web_Dispatcher, INT_RegisterTools_WebTools}.
MCP_ToolGroup WEB_WebToolsGroup();

// Picks the handler by the lower-cased text between the first "::" of
// "params.name" and the next "::" (or the end) and returns its document; any
// other function part answers the tool error object UNKNOWN_FUNCTION. No
// tool state is checked here (the core did).
std::int32_t FM_Web_Dispatcher(std::int32_t request);

// FetchText, ExtractText, FetchHeaders, Search, FetchMany, in that order.
// Search only when a search key is configured ("SerperAPIKey"); without one
// its absence is logged once at level 2.
void INT_RegisterTools_WebTools(std::int32_t& tool_count);
void INT_DefineTool_WebTools_FetchText(std::int32_t& tool_count);
void INT_DefineTool_WebTools_ExtractText(std::int32_t& tool_count);
void INT_DefineTool_WebTools_FetchHeaders(std::int32_t& tool_count);
void INT_DefineTool_WebTools_Search(std::int32_t& tool_count);
void INT_DefineTool_WebTools_FetchMany(std::int32_t& tool_count);

// The handlers: (request document) -> client response "COMPLETED" or tool
// error object; 0 when not even that could be made.
namespace WebTools {

// GET of "url" (else "uri"), decoded by its charset, HTML turned into text
// unless extract_text is false, cut to max_chars (default 50000).
std::int32_t FetchText(std::int32_t request);
// One source (text, memory key or file) converted as HTML; by default the
// result goes back where the source came from.
std::int32_t ExtractText(std::int32_t request);
// HEAD requests hop by hop (at most max_redirects + 1, clamped 0..50), and
// a compact JSON summary of the last response and the hops.
std::int32_t FetchHeaders(std::int32_t request);
// GET of up to 50 URLs one after another (delay_ms between them, at most
// 60000), one compact JSON item per URL, failures included.
std::int32_t FetchMany(std::int32_t request);
// A JSON POST to the search provider ("serper") and a compact JSON list of
// its hits (at most 50). A stored key goes only to the configured endpoint
// and only with its certificate checked.
std::int32_t Search(std::int32_t request);

}  // namespace WebTools
