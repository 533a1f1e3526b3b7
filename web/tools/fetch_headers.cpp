// WebTools::FetchHeaders: HEAD requests hop by hop, every redirect reported;
// the client's credential headers go only to the origin it named.
#include <algorithm>
#include <vector>

#include "foundation/http_state.h"
#include "foundation/secrets.h"
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "platform/textcase.h"
#include "server/util/text_util.h"
#include "tools/io/io_model.h"
#include "web/tools/web_head.h"
#include "web/tools/web_internal.h"
#include "web/tools/web_tools.h"

namespace {

// With no max_redirects argument, up to 10 redirects are followed; any value given is clamped to
// 0..50, and no_redirect forces 0.
constexpr std::int32_t kDefaultHops = 10;
constexpr std::int32_t kMaxHops = 50;

struct Hop {
  std::string from, to;
  std::int32_t status;
};

// Compares whole URLs case-insensitively after converting them to UTF-16, so a redirect back to
// the same URL in another case ends the walk.
bool SameUrlAnyCase(std::string_view a, std::string_view b) {
  return PLT_LowerCaseW(INT_Utf8ToWstr(a)) == PLT_LowerCaseW(INT_Utf8ToWstr(b));
}

bool SameOrigin(const HTP_UrlParts& a, const HTP_UrlParts& b) {
  return a.scheme == b.scheme && a.port == b.port && PLT_LowerCaseW(a.host) == PLT_LowerCaseW(b.host);
}

// A hop from https to plain http: the walk ends there, as the client's own
// redirects do, and as at a Location of another scheme.
bool FallsToHttp(const HTP_UrlParts& from, std::string_view to) {
  return from.scheme == 2 && TextLowerAscii(TextTrimBlanks(to).substr(0, 7)) == "http://";
}

// The headers a hop to another origin may carry: none that may hold a
// credential.
HTP_HeaderArray WithoutCredentials(const HTP_HeaderArray& headers) {
  // Each header name is trimmed before the check, so padding around a credential header's name
  // does not let it through.
  HTP_HeaderArray out;
  for (const HTP_Header& h : headers.records)
    if (!INT_IsCredentialHeaderName(INT_WstrToUtf8(TextTrimBlanks(std::u16string_view(h.name)))))
      out.records.push_back(h);
  return out;
}

}  // namespace

namespace WebTools {

std::int32_t FetchHeaders(std::int32_t request) {
  const std::string url = WEB_ArgUrl(request);
  if (url.empty()) return WEB_Error(u"MISSING_PARAMETER", u"Missing required parameter: url");
  if (!INT_Web_IsHttpUrl(url)) return WEB_Error(u"INVALID_PARAMETER", u"url must start with http:// or https://");
  const bool no_redirect = WEB_ArgBool(request, "no_redirect", false);
  const bool no_ssl_check = WEB_ArgBool(request, "no_ssl_check", false);
  const std::int32_t hop_limit =
      no_redirect ? 0 : std::clamp(WEB_ArgLong(request, "max_redirects", kDefaultHops), 0, kMaxHops);
  const std::int32_t agent = WEB_ArgLong(request, "user_agent_index", 0);
  // The walk follows redirects itself, so that it sees every hop.
  const std::int32_t flags = WEB_RequestFlags(true, no_ssl_check);
  const HTP_HeaderArray headers = WEB_RequestHeaders(
      {{u"Accept", u"*/*"}, {u"Accept-Language", u"de,en;q=0.8"}, {u"Accept-Encoding", u"identity"}},
      WEB_ArgText(request, "headers"));

  // Built once before the walk and used for every hop outside the first URL's origin.
  const HTP_HeaderArray elsewhere = WithoutCredentials(headers);

  std::string current = url;
  std::vector<Hop> hops;
  WEB_HeadResponse last;
  HTP_UrlParts origin;
  // The bound is inclusive: max_redirects 2 allows at most 3 HEAD requests and 2 recorded hops.
  for (std::int32_t i = 0; i <= hop_limit; ++i) {
    HTP_ClearLastError(0);
    WEB_LogRequest("WebTools::FetchHeaders HEAD ", current);
    // The request's own first step, taken here to see where the hop goes.
    HTP_UrlParts at;
    if (!INT_ParseURL(current, at)) return WEB_RequestFailed();
    // The origin is fixed by the first URL; a later hop that returns to it gets the full headers
    // again.
    if (i == 0) origin = at;
    const HTP_HeaderArray& sent = SameOrigin(at, origin) ? headers : elsewhere;
    if (!INT_Web_HeadRequest(current, flags, agent, sent, last)) return WEB_RequestFailed();
    // Any non-3xx response ends the walk, and `last` keeps it as the final answer.
    if (last.status < 300 || last.status > 399) break;
    const std::string location = INT_WstrToUtf8(last.location);
    if (TextTrimBlanks(std::string_view(location)).empty()) break;
    std::string next = INT_Web_ResolveRedirectUrl(current, location);
    // When the walk stops here, the 3xx status and the URL that returned it are reported as final.
    if (next.empty() || FallsToHttp(at, next) || SameUrlAnyCase(next, current)) break;
    hops.push_back({current, next, last.status});
    current = std::move(next);
  }

  // One object per recorded hop goes into "redirects", after the final response's header values.
  WEB_Json summary;
  summary.Open()
      .Text(u"url", url)
      .Text(u"final_url", current)
      .Number(u"status", last.status)
      .Text(u"content_type", last.content_type)
      .Text(u"content_length", last.content_length)
      .Text(u"last_modified", last.last_modified)
      .Text(u"etag", last.etag)
      .Text(u"server", last.server)
      .Number(u"redirect_count", static_cast<std::int64_t>(hops.size()))
      .Open(u"redirects", u'[');
  for (const Hop& h : hops) summary.Open().Text(u"from", h.from).Text(u"to", h.to).Number(u"status", h.status).Close();
  summary.Close(u']').Close();

  // Carries the same values as the summary, with the summary itself attached as headers_json.
  WEB_Fields fields;
  fields.Text(u"url", url)
      .Text(u"final_url", current)
      .Number(u"http_status", last.status)
      .Number(u"redirect_count", static_cast<double>(hops.size()))
      .Text(u"content_type", last.content_type)
      .Text(u"content_length", last.content_length)
      .Text(u"last_modified", last.last_modified)
      .Text(u"etag", last.etag)
      .Text(u"server", last.server)
      .Text(u"headers_json", summary.Get());
  // Only the source, the URLs, the status and the content type go into the pack.
  std::string pack = MCP_IO_EmptyText();
  MCP_IO_PackSet(pack, "source_kind", "web");
  MCP_IO_PackSet(pack, "url", url);
  MCP_IO_PackSet(pack, "final_url", current);
  MCP_IO_PackSet(pack, "http_status", SRV_Plain(last.status));
  MCP_IO_PackSet(pack, "content_type", INT_WstrToUtf8(last.content_type));
  return WEB_Finish(request, fields, pack, summary.Get());
}

}  // namespace WebTools
