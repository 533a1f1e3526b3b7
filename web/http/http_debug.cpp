/*
 * Runs a request in the traced style by passing every argument unchanged to INT_RunRequest, the
 * shared request path, and returns its result as is.
 */
#include "web/http/http_debug.h"

#include "web/http/http_internal.h"

std::int32_t HTP_Debug_HTTPRequest(std::string_view method, std::string_view url, std::string_view body,
                                   std::int32_t flags, std::int32_t user_agent_index,
                                   const HTP_HeaderArray* headers, std::string& raw_response,
                                   std::string& content_type) {
  return INT_RunRequest(INT_kTracedStyle, method, url, body, flags, user_agent_index, headers, raw_response,
                        content_type);
}
