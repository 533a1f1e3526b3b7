// HEAD requests hop by hop, as FetchHeaders walks a redirect chain: the
// http(s) test of a URL, the resolution of a Location against the URL it
// came from, and one HEAD request over the HTTP client's request steps (so
// no body is ever waited for, and the thread's last response stays as it
// was; only errors are recorded in the thread's HTTP error state).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "web/http/http_request.h"

// After leading blanks are removed, the text begins with "http://" or
// "https://" (letters in any case).
bool INT_Web_IsHttpUrl(std::string_view text);

// The absolute URL a Location (both trimmed of blanks) points to from the
// current URL: an empty Location gives the current URL, an http(s) URL
// itself, "//..." the current scheme + ":" + it, "/..." the current scheme
// and host + it, anything else the current folder (the path up to its last
// "/", query and fragment cut first) + it; "." and ".." stay as they are. A
// Location that names another scheme ("ftp:", "mailto:", "javascript:"...)
// gives "": it points nowhere a HEAD request can go.
std::string INT_Web_ResolveRedirectUrl(std::string_view current, std::string_view location);

// What one HEAD response told; texts empty when the response lacks them.
struct WEB_HeadResponse {
  std::int32_t status = 0;
  std::u16string content_type, content_length, last_modified, etag, server, location;
};

// One HEAD request on a session of its own (parse, open, configure,
// connect, create, time-outs and options, headers, send, receive), every
// handle closed again. True when every step succeeded, whatever the status;
// a failed step has recorded its error.
bool INT_Web_HeadRequest(std::string_view url, std::int32_t flags, std::int32_t user_agent_index,
                         const HTP_HeaderArray& headers, WEB_HeadResponse& response);
