// The byte level of reading one HTTP/1.1 request on an accepted connection:
// request line, headers, body (Content-Length or chunked, with 100-continue).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/http/connection.h"

// Header names and values in order of arrival, trimmed of blanks.
struct INT_HTP_Headers {
  std::vector<std::string> names;
  std::vector<std::string> values;
  std::size_t Count() const { return names.size(); }
};

// Bounds on outside input; past one the request is refused and the
// connection closed.
constexpr std::size_t INT_HTP_kMaxRequestLine = 4096;
constexpr std::size_t INT_HTP_kMaxHeaderLines = 200;
constexpr std::size_t INT_HTP_kMaxHeaderBytes = 64 * 1024;
constexpr std::size_t INT_HTP_kMaxBodyBytes = 32 * 1024 * 1024;

// time_out_sec 0 = the "session_timeout_sec" setting.
std::int32_t INT_HTP_ReadRequestLine(SRV_Conn c, std::string& method, std::string& path, std::string& version,
                                     std::int32_t time_out_sec);
std::int32_t INT_HTP_ReadHeaders(SRV_Conn c, INT_HTP_Headers& h);
std::int32_t INT_HTP_ReadBody(SRV_Conn c, const INT_HTP_Headers& h, std::string& body);
std::int32_t INT_HTP_ParseHexSize(std::string_view text);
// The HTTP status that the last failed header or body read of the calling
// thread calls for: 413 for a body over its bound, else 400.
std::int32_t INT_HTP_ReadFailureStatus();

// The value of the first header of that name, empty when none.
std::string INT_HTP_FindHeader(const INT_HTP_Headers& h, std::string_view name);
std::string INT_HTP_StripQuery(std::string_view path);
