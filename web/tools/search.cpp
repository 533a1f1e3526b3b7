// WebTools::Search: one JSON POST to the search provider, its hits as a
// compact JSON list.
#include <algorithm>

#include "foundation/http_state.h"
#include "foundation/secrets.h"
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "server/core/settings.h"
#include "server/util/text_util.h"
#include "tools/io/io_model.h"
#include "web/http/http_decode.h"
#include "web/tools/web_internal.h"
#include "web/tools/web_tools.h"

namespace {

// Sends one search query as a JSON POST and turns the answer's organic array into a list of title,
// url and snippet items. Only the provider serper is accepted. The endpoint comes from the
// endpoint argument, or from the configured web search endpoint when that argument is empty. The
// API key comes from api_key, or from the stored key only when both api_key and endpoint are
// empty; the stored-key case always keeps certificate checking on. The summary JSON, with the raw
// answer when asked for, is the routed text. The fields and the pack carry the query, the
// provider, the masked endpoint and the status.
constexpr std::int32_t kDefaultResults = 10, kMaxResults = 50;
constexpr std::int32_t kDefaultRawChars = 20000, kMaxRawChars = 200000;
constexpr std::int32_t kNoFlags = 32;

}  // namespace

namespace WebTools {

std::int32_t Search(std::int32_t request) {
  const std::string query = WEB_ArgText(request, "query");
  if (query.empty()) return WEB_Error(u"MISSING_PARAMETER", u"Missing required parameter: query");
  // The provider is lower-cased, so "Serper" is accepted, and an empty provider means serper.
  std::string provider = TextLowerAscii(WEB_ArgText(request, "provider"));
  if (provider.empty()) provider = "serper";
  const std::string named_endpoint = WEB_ArgText(request, "endpoint");
  // Clamped into 1..50: 0 becomes 1 and 80 becomes 50.
  const std::int32_t max_results = std::clamp(WEB_ArgLong(request, "max_results", kDefaultResults), 1, kMaxResults);
  const std::string hl = WEB_ArgText(request, "hl", u"de"), gl = WEB_ArgText(request, "gl", u"de");
  const bool safe = WEB_ArgBool(request, "safe", true);
  const bool no_redirect = WEB_ArgBool(request, "no_redirect", false);
  const bool no_ssl_check = WEB_ArgBool(request, "no_ssl_check", false);
  const bool include_raw = WEB_ArgBool(request, "include_raw", false);
  // Clamped into 0..200000. A value of 0 sends the whole answer when include_raw is set.
  const std::int32_t raw_max = std::clamp(WEB_ArgLong(request, "raw_max_chars", kDefaultRawChars), 0, kMaxRawChars);
  const std::int32_t agent = WEB_ArgLong(request, "user_agent_index", 0);
  const std::string extra_headers = WEB_ArgText(request, "headers");

  std::string endpoint = named_endpoint;
  // For any other provider the endpoint stays as named; the provider check below rejects it
  // anyway.
  if (endpoint.empty() && provider == "serper") endpoint = MCP_GetWebSearchEndpoint();
  // A stored key goes only to the configured endpoint, never to one the
  // client named.
  std::string key = WEB_ArgText(request, "api_key");
  const bool stored_key = key.empty() && named_endpoint.empty();
  if (stored_key) {
    // The HTTP layer's key is tried first, then the configured web search key.
    key = std::string(TextTrimBlanks(HTP_GetAPIKey()));
    if (key.empty()) key = INT_WstrToUtf8(MCP_GetWebSearchKey());
  }
  // The provider is checked before the key, so an unsupported provider is reported even when no
  // key is set.
  if (provider != "serper") return WEB_Error(u"INVALID_PARAMETER", u"Unsupported provider: " + INT_Utf8ToWstr(provider));
  if (key.empty())
    return WEB_Error(u"MISSING_API_KEY", u"No API key set. Provide params.arguments.api_key or call HTP_SetAPIKey().");

  // The operator's key is sent only to a peer whose certificate checks out,
  // whatever the call or the thread's defaults say. 0 would stand for those
  // defaults again: a bit without effect stands for "none".
  std::int32_t flags = WEB_RequestFlags(no_redirect, no_ssl_check);
  // Clearing the bit overrides both the no_ssl_check argument and a default flag.
  if (stored_key) flags &= ~HTP_kFlagNoSslCheck;
  // flags can reach 0 here when the defaults held only the certificate bit and it was cleared.
  if (flags == 0) flags = kNoFlags;
  // The key travels in X-API-KEY; extra headers from the headers argument come after these fixed
  // ones.
  const HTP_HeaderArray headers = WEB_RequestHeaders({{u"Accept", u"application/json"},
                                                      {u"Content-Type", u"application/json"},
                                                      {u"X-API-KEY", INT_Utf8ToWstr(key)},
                                                      {u"Accept-Language", u"de,en;q=0.8"}},
                                                     extra_headers);
  WEB_Json body;
  // num asks the provider for max_results hits; safe maps to "active" or "off".
  body.Open()
      .Text(u"q", query)
      .Number(u"num", max_results)
      .Text(u"hl", hl)
      .Text(u"gl", gl)
      .Text(u"safe", safe ? u"active" : u"off")
      .Close();
  HTP_ClearLastError(0);
  WEB_LogRequest("WebTools::Search POST ", endpoint);
  // The JSON body is sent as UTF-8.
  const std::int32_t status = HTP_HTTPRequestInPlace("POST", endpoint, INT_WstrToUtf8(body.Get()), flags, agent, &headers);
  const std::string content_type = HTP_GetLastContentType();
  if (status <= 0) return WEB_RequestFailed();
  const std::string_view raw = HTP_ViewResult();
  const std::u16string answer = HTP_DecodeBody(raw, content_type);

  // Parsed once: an answer without "organic", or no JSON at all, has no hits.
  const JsonDoc doc(W_JSON_ParseString(answer));
  // -1 when the answer does not parse, so count becomes 0.
  const std::int32_t organic = doc ? W_JSON_ArrayGetLength(doc.Get(), u"organic") : -1;
  // result_count reports the full length of organic, while items holds at most max_results. For
  // example, 100 hits with max_results 10 give result_count 100 and 10 items.
  const std::int32_t count = std::max(organic, 0);
  // Secrets in the endpoint URL are masked before it appears in the summary, the fields or the
  // pack.
  const std::string shown_endpoint = INT_MaskUrlSecrets(endpoint);
  WEB_Json summary;
  summary.Open()
      .Text(u"query", query)
      .Text(u"provider", provider)
      .Text(u"endpoint", shown_endpoint)
      .Number(u"status", status)
      .Number(u"result_count", count)
      .Open(u"items", u'[');
  for (std::int32_t i = 0; i < std::min(count, max_results); ++i) {
    const std::u16string item = u"organic[" + INT_PlainNumberW(i) + u"].";
    auto member = [&](std::u16string_view name) {
      const std::u16string path = item + std::u16string(name);
      // A missing or non-string member reads as empty, so every item still has all three keys.
      return W_JSON_GetTypeByPath(doc.Get(), path) == kJsonString ? W_JSON_GetStringByPath(doc.Get(), path)
                                                                   : std::u16string();
    };
    summary.Open().Text(u"title", member(u"title")).Text(u"url", member(u"link")).Text(u"snippet", member(u"snippet"))
        .Close();
  }
  summary.Close(u']');
  // raw_json is cut to raw_max units; a raw_max at or above the answer's length keeps all of it.
  if (include_raw)
    summary.Text(u"raw_json", raw_max > 0 ? std::u16string_view(answer).substr(0, static_cast<std::size_t>(raw_max))
                                          : std::u16string_view(answer));
  summary.Close();

  WEB_Fields fields;
  fields.Text(u"query", query)
      .Text(u"provider", provider)
      .Text(u"endpoint", shown_endpoint)
      .Number(u"http_status", status)
      .Number(u"result_count", count)
      .Number(u"raw_bytes", static_cast<double>(raw.size()));
  std::string pack = MCP_IO_EmptyText();
  MCP_IO_PackSet(pack, "source_kind", "web_search");
  MCP_IO_PackSet(pack, "provider", provider);
  MCP_IO_PackSet(pack, "endpoint", shown_endpoint);
  MCP_IO_PackSet(pack, "query", query);
  MCP_IO_PackSet(pack, "http_status", SRV_Plain(status));
  // The summary JSON is the routed text.
  return WEB_Finish(request, fields, pack, summary.Get());
}

}  // namespace WebTools
