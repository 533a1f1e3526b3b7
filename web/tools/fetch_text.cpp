// WebTools::FetchText and WebTools::ExtractText: one page, or HTML the
// client already holds, as readable text.
#include "foundation/http_state.h"
#include "json/encoding.h"
#include "server/util/text_util.h"
#include "tools/io/io_model.h"
#include "web/http/http_decode.h"
#include "web/tools/html_text.h"
#include "web/tools/web_head.h"
#include "web/tools/web_internal.h"
#include "web/tools/web_tools.h"

namespace {

// Turns web content into readable text in two ways. FetchText GETs one http or https URL and
// returns its body as text. ExtractText converts HTML that the source loader supplies. Both take
// their output limit from MaxChars. FetchText decodes only the head of the body that the text step
// can use, chooses HTML conversion from the media type or the content, and reports the status and
// sizes as fields and in the pack. ExtractText hands the loaded source's route on to WEB_Finish.
constexpr std::int32_t kDefaultMaxChars = 50000;

// max_chars: below 1 the default; no upper bound (the converter reads at
// most six times as many units).
std::int32_t MaxChars(std::int32_t request) {
  const std::int32_t n = WEB_ArgLong(request, "max_chars", kDefaultMaxChars);
  // Example: 0 or -5 gives 50000, while 300000 is kept as it is.
  return n < 1 ? kDefaultMaxChars : n;
}

}  // namespace

namespace WebTools {

std::int32_t FetchText(std::int32_t request) {
  // Reads the url argument, falling back to uri when url is empty after trimming.
  const std::string url = WEB_ArgUrl(request);
  if (url.empty()) return WEB_Error(u"MISSING_PARAMETER", u"Missing required parameter: url");
  if (!INT_Web_IsHttpUrl(url)) return WEB_Error(u"INVALID_PARAMETER", u"url must start with http:// or https://");
  const std::int32_t max_chars = MaxChars(request);
  const bool extract = WEB_ArgBool(request, "extract_text", true);
  const std::int32_t flags = WEB_RequestFlags(WEB_ArgBool(request, "no_redirect", false),
                                              WEB_ArgBool(request, "no_ssl_check", false));
  const std::int32_t agent = WEB_ArgLong(request, "user_agent_index", 0);
  const HTP_HeaderArray headers =
      WEB_RequestHeaders({{u"Accept", u"text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
                          {u"Accept-Language", u"de,en;q=0.8"}},
                         WEB_ArgText(request, "headers"));
  HTP_ClearLastError(0);
  WEB_LogRequest("WebTools::FetchText GET ", url);
  // The body stays where the request left it, as the thread's last
  // response, and only what the text is made of is decoded.
  const std::int32_t status = HTP_HTTPRequestInPlace("GET", url, {}, flags, agent, &headers);
  const std::string content_type = HTP_GetLastContentType();
  // Any status above 0 goes on, error codes included. 0 or less returns HTTP_REQUEST_FAILED with
  // the last error text.
  if (status <= 0) return WEB_RequestFailed();
  const std::string_view raw = HTP_ViewResult();
  std::size_t body_chars = 0;
  // body_chars is filled by the decoder and reported unchanged as the body_chars field.
  const std::u16string body = WEB_DecodeForText(raw, content_type, max_chars, body_chars);
  std::string media_type, charset;
  INT_ParseContentType(content_type, media_type, charset);
  std::int32_t truncated = 0;
  // The converter runs when extract_text is on and either the media type holds "text/html" in any
  // case or a marker appears in the first 4096 units. Otherwise the body is cut to max_chars.
  const std::u16string text = WEB_BodyText(
      body, extract && (WEB_ContainsNoCase(media_type, "text/html") || INT_Web_LooksLikeHtml(body)), max_chars,
      truncated);
  WEB_Fields fields;
  fields.Text(u"url", url)
      .Number(u"http_status", status)
      .Text(u"content_type", content_type)
      .Text(u"media_type", media_type)
      .Text(u"charset", charset)
      .Number(u"raw_bytes", static_cast<double>(raw.size()))
      .Number(u"body_chars", static_cast<double>(body_chars))
      .Number(u"text_chars", static_cast<double>(text.size()))
      .Flag(u"truncated", truncated != 0);
  std::string pack = MCP_IO_EmptyText();
  MCP_IO_PackSet(pack, "source_kind", "web");
  MCP_IO_PackSet(pack, "url", url);
  MCP_IO_PackSet(pack, "http_status", SRV_Plain(status));
  MCP_IO_PackSet(pack, "content_type", content_type);
  return WEB_Finish(request, fields, pack, text);
}

std::int32_t ExtractText(std::int32_t request) {
  const std::int32_t max_chars = MaxChars(request);
  WEB_Route route;
  std::u16string html, code, message;
  std::string pack;
  // Loads the source with line ends and NUL units normalized, filling the route, the HTML and the
  // pack. On failure, the loader's code and message become the error answer.
  if (!MCP_IO_LoadSourceByAliases(request, u"", kIoNormEol | kIoNormNul, route.kind, route.target, html, pack,
                                  route.source_bytes, code, message))
    return WEB_Error(code, message);
  std::int32_t truncated = 0;
  // No HTML test is made here: whatever was loaded goes through the converter.
  const std::u16string text = INT_Web_HtmlToText(html, max_chars, truncated);
  WEB_Fields fields;
  fields.Flag(u"truncated", truncated != 0);
  // The route is passed on, so the text is saved where the source routing says.
  return WEB_Finish(request, fields, pack, text, route);
}

}  // namespace WebTools
