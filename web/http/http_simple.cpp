/*
 * Runs one JSON request with a bearer key and turns its answer into UTF-16 text. Status and text
 * are cleared first, so an early return never leaves an earlier call's answer in them.
 */
#include "web/http/http_simple.h"

#include "foundation/http_state.h"
#include "platform/codepage.h"
#include "web/http/http_decode.h"
#include "web/http/http_headers.h"
#include "web/http/http_request.h"

void HTP_Simple(std::string_view method, std::string_view url, std::int32_t& status, std::u16string& text,
                std::string_view body, std::string_view api_key) {
  status = 0;
  text.clear();
  HTP_ClearLastError(0);
  // An empty api_key falls back to the key HTP_GetAPIKey returns.
  const std::string key = api_key.empty() ? HTP_GetAPIKey() : std::string(api_key);
  HTP_HeaderArray headers;
  HTP_BuildJsonHeaders(headers, key, "application/json; charset=utf-8");
  std::string raw;
  status = HTP_HTTPRequest(method, url, body, 0, -1, &headers, raw);
  if (raw.empty()) return;
  text = HTP_DecodeBody(raw, HTP_GetLastContentType());
  // An empty decode with an error code set becomes a visible error text rather than an empty
  // answer.
  if (text.empty() && HTP_GetLastErrorCode() != 0)
    text = PLT_AnsiToUtf16("[HTP_Simple] Decode Error: " + HTP_GetLastErrorText());
}
