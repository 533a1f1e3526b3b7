// The traced request: HTP_Request's steps, decisions, results and errors,
// with a line for each step on the debug console (foundation/sys_helpers.h,
// X_DebugPrint). Header values of secret names and secret query values are
// shown as "***". HTP_HTTPRequest runs it when the thread's debug switch
// is on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "web/http/http_request.h"

std::int32_t HTP_Debug_HTTPRequest(std::string_view method, std::string_view url, std::string_view body,
                                   std::int32_t flags, std::int32_t user_agent_index,
                                   const HTP_HeaderArray* headers, std::string& raw_response,
                                   std::string& content_type);
