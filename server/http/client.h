// The client thread: serves one accepted connection's HTTP requests.
#pragma once

#include <cstdint>
#include <string_view>

#include "server/http/connection.h"
#include "server/http/http_io.h"
#include "platform/window.h"

std::int32_t INT_ClientHandler(SRV_Conn c);
void INT_HandleSseHandshake(SRV_Conn c, std::string_view target, std::string_view version,
                            const INT_HTP_Headers& headers);
std::int32_t INT_HandleUnsupportedRequest(SRV_Conn c, std::string_view method);
// 0 when the request may be served, else the HTTP status that refuses it
// (403 Host or Origin not allowed, 401 bearer token missing or wrong). An
// allowed origin is kept on the connection for the response headers.
std::int32_t INT_CheckRequestAccess(SRV_Conn c, std::string_view method, const INT_HTP_Headers& headers);
// The main routine of the server thread.
std::int32_t MCP_MainThread(PLT_Window host);
