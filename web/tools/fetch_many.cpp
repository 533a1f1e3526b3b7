// WebTools::FetchMany: up to 50 URLs one after another, one item each.
#include <algorithm>

#include "foundation/http_state.h"
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/clock.h"
#include "server/util/text_util.h"
#include "server/util/utl_params.h"
#include "tools/io/io_model.h"
#include "web/http/http_decode.h"
#include "web/tools/web_head.h"
#include "web/tools/web_internal.h"
#include "web/tools/web_tools.h"

namespace {

// Fetches each element of the urls argument with a GET, in order, and gathers one JSON item per
// URL into an array inside a summary that also holds count and error_count. The flags, user-agent
// index and headers are built once before the loop and reused for every request. Each body that
// comes back is decoded, converted to text or cut, and reported with its size fields. An empty
// URL, a non-http URL or a failed request becomes an error item and is counted; with fail_fast the
// loop stops at the first one. The summary is the routed text passed to WEB_Finish, together with
// a few fields and a pack.
constexpr std::int32_t kMaxUrls = 50;
// per_url_max_chars is clamped into 100..500000, so 0 becomes 100 and 900000 becomes 500000.
constexpr std::int32_t kDefaultChars = 50000, kMinChars = 100, kMaxChars = 500000;
// delay_ms is clamped into 0..60000.
constexpr std::int32_t kMaxDelayMs = 60000;

// Appends an error item. Its status of 0 sets it apart from fetched items, whose status is always
// a positive request result.
void FailedItem(WEB_Json& items, std::string_view url, std::u16string_view error) {
  items.Open().Text(u"url", url).Number(u"status", 0).Text(u"error", error).Close();
}

}  // namespace

namespace WebTools {

std::int32_t FetchMany(std::int32_t request) {
  // A size of 0 or less is turned into MISSING_PARAMETER below, after the other arguments are
  // read.
  const std::int32_t given = W_JSON_GetArraySizeByPath(request, u"params.arguments.urls");
  const std::int32_t max_chars =
      std::clamp(WEB_ArgLong(request, "per_url_max_chars", kDefaultChars), kMinChars, kMaxChars);
  const bool extract = WEB_ArgBool(request, "extract_text", true);
  const bool fail_fast = WEB_ArgBool(request, "fail_fast", false);
  const std::int32_t delay_ms = std::clamp(WEB_ArgLong(request, "delay_ms", 0), 0, kMaxDelayMs);
  const std::int32_t flags = WEB_RequestFlags(WEB_ArgBool(request, "no_redirect", false),
                                              WEB_ArgBool(request, "no_ssl_check", false));
  const std::int32_t agent = WEB_ArgLong(request, "user_agent_index", 0);
  const HTP_HeaderArray headers = WEB_RequestHeaders(
      {{u"Accept", u"*/*"}, {u"Accept-Language", u"de,en;q=0.8"}, {u"Accept-Encoding", u"identity"}},
      WEB_ArgText(request, "headers"));
  if (given <= 0) return WEB_Error(u"MISSING_PARAMETER", u"Missing required parameter: urls (array)");
  // Only the first 50 elements are used; any beyond them are ignored without an error. With 70
  // URLs, n is 50.
  const std::int32_t n = std::min(given, kMaxUrls);

  WEB_Json items;
  items.Open({}, u'[');
  std::int32_t errors = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    // An element that is not a String reads as empty.
    const std::u16string path = u"params.arguments.urls[" + INT_PlainNumberW(i) + u"]";
    // Blanks around the URL are trimmed before the empty and scheme checks.
    const std::string url(TextTrimBlanks(INT_WstrToUtf8(UTL_GetParamString(request, path, u""))));
    bool failed = true;
    if (url.empty()) {
      FailedItem(items, "", u"Empty url element");
    } else if (!INT_Web_IsHttpUrl(url)) {
      FailedItem(items, url, u"url must start with http:// or https://");
    } else {
      // The pause depends on the index, not on an earlier request, so it is also taken after items
      // that were rejected without a request.
      if (delay_ms > 0 && i > 0) PLT_SleepMs(static_cast<std::uint32_t>(delay_ms));
      // Cleared before each request, so the error text read on failure belongs to this iteration.
      HTP_ClearLastError(0);
      WEB_LogRequest("WebTools::FetchMany GET ", url);
      // The body stays in the thread's last response. The view taken below is used only within
      // this iteration, before the next request replaces it.
      const std::int32_t status = HTP_HTTPRequestInPlace("GET", url, {}, flags, agent, &headers);
      const std::string content_type = HTP_GetLastContentType();
      if (status <= 0) {
        FailedItem(items, url, INT_Utf8ToWstr(HTP_GetLastErrorText()));
      } else {
        // Any positive status counts as a success, 404 included; only 0 or less makes an error
        // item.
        failed = false;
        const std::string_view raw = HTP_ViewResult();
        std::size_t whole_units = 0;
        const std::u16string body = WEB_DecodeForText(raw, content_type, max_chars, whole_units);
        std::string media_type, charset;
        INT_ParseContentType(content_type, media_type, charset);
        // Not the markers FetchText looks for: "html" in the media type, or a
        // body that begins with "<".
        const std::size_t first = body.find_first_not_of(u' ');
        std::int32_t truncated = 0;
        const std::u16string text = WEB_BodyText(
            body, extract && (WEB_ContainsNoCase(media_type, "html") || (first != body.npos && body[first] == u'<')),
            max_chars, truncated);
        items.Open()
            .Text(u"url", url)
            .Number(u"status", status)
            .Text(u"content_type", content_type)
            .Text(u"media_type", media_type)
            .Text(u"charset", charset)
            .Number(u"raw_bytes", static_cast<std::int64_t>(raw.size()))
            .Number(u"text_chars", static_cast<std::int64_t>(text.size()))
            .Flag(u"truncated", truncated != 0)
            .Text(u"text", text)
            .Close();
      }
    }
    // Error items for empty, non-http and failed URLs are all counted here, and fail_fast stops at
    // the first of them.
    if (failed) {
      ++errors;
      if (fail_fast) break;
    }
  }
  items.Close(u']');
  WEB_Json summary;
  // The items text is inserted as ready JSON. count is n even when fail_fast ended the loop early,
  // so it can exceed the number of items.
  summary.Open().Number(u"count", n).Number(u"error_count", errors).Raw(u"items", items.Get()).Close();

  WEB_Fields fields;
  fields.Number(u"count", n).Number(u"error_count", errors).Flag(u"extract_text", extract);
  std::string pack = MCP_IO_EmptyText();
  MCP_IO_PackSet(pack, "source_kind", "web_batch");
  MCP_IO_PackSet(pack, "count", SRV_Plain(n));
  MCP_IO_PackSet(pack, "error_count", SRV_Plain(errors));
  // The summary JSON is the routed text.
  return WEB_Finish(request, fields, pack, summary.Get());
}

}  // namespace WebTools
