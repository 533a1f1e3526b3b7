// The byte level of the server's HTTP/1.1 side on one accepted connection:
// request line, headers, body (Content-Length or chunked, with 100-continue),
// responses with the server's fixed header set, server-sent events, and the
// GUID texts used as session ids and tokens.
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
void INT_HTP_SendContinue(const INT_HTP_Headers& h, SRV_Conn c);
std::int32_t INT_HTP_ReadBody(SRV_Conn c, const INT_HTP_Headers& h, std::string& body);
std::int32_t INT_HTP_ReadChunkedBody(SRV_Conn c, std::string& body);
std::int32_t INT_HTP_ParseHexSize(std::string_view text);
// The HTTP status that the last failed header or body read of the calling
// thread calls for: 413 for a body over its bound, else 400.
std::int32_t INT_HTP_ReadFailureStatus();

std::string INT_HTP_FindHeader(const INT_HTP_Headers& h, std::string_view name);
std::string INT_HTP_StripQuery(std::string_view path);

std::int32_t INT_HTP_SendResponse(SRV_Conn c, std::int32_t status, std::string_view reason, std::string body,
                                  std::int32_t keep_alive);
std::int32_t INT_HTP_SendSseHandshake(SRV_Conn c, std::string_view events);
void HTP_SendSseEvent(SRV_Conn c, std::string_view event, std::string_view data);
void HTP_SendJsonResponse(SRV_Conn c, std::int32_t status, std::string_view reason,
                          const std::vector<std::string>& extra_lines, std::string_view body);
void INT_HTP_CloseClient(SRV_Conn c);
void INT_HTP_TraceData(SRV_Conn c, std::string_view label, std::string_view data);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case, from random bytes.
std::u16string UTL_NewGuidText();
