// The client thread: serves one accepted connection's HTTP requests.
#pragma once

#include <cstdint>
#include <string_view>

#include "server/http/connection.h"
#include "server/http/http_request.h"

std::int32_t INT_ClientHandler(SRV_Conn c);
