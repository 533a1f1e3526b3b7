/*
 * Turns "Name: value" lines into a header array and POSTs them through HTP_HTTPRequest with flags
 * 0 and index -1, so the thread's default flags and user agent apply.
 */
#include "web/http/http_push.h"

#include "foundation/http_state.h"
#include "foundation/text_ascii.h"
#include "platform/codepage.h"
#include "web/http/http_request.h"

std::int32_t HTP_PostForServer(std::string_view url, std::string_view body, std::span<const std::string> headers,
                               std::string* error) {
  HTP_HeaderArray array;
  for (const std::string& line : headers) {
    const std::size_t colon = line.find(':');
    // A line without a colon is dropped silently; it does not fail the post.
    if (colon == std::string::npos) continue;
    // The split is at the first colon only, so a value such as "a:b" keeps its later colons; both
    // sides are trimmed.
    array.records.push_back(HTP_MakeHeader(PLT_AnsiToUtf16(TextTrimBlanks(std::string_view(line).substr(0, colon))),
                                           PLT_AnsiToUtf16(TextTrimBlanks(std::string_view(line).substr(colon + 1)))));
  }
  std::string raw;
  const std::int32_t status = HTP_HTTPRequest("POST", url, body, 0, -1, &array, raw);
  // Only a 0 result writes *error; a 2xx status leaves it untouched.
  if (status == 0 && error) *error = HTP_GetLastErrorText();
  return status;
}
