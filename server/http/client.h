// The client thread: serves one accepted connection's HTTP requests.
#pragma once

#include <cstdint>
#include <string_view>

#include "server/http/connection.h"
#include "server/http/http_request.h"

std::int32_t INT_ClientHandler(SRV_Conn c);

// Client connections served at once; the server thread answers 503 to one
// more and closes it. A slot is taken before the client thread starts and
// given back when it ends.
constexpr std::int32_t INT_kMaxClientConnections = 4096;
bool INT_ClientSlotTake();
void INT_ClientSlotRelease();
std::int32_t INT_ClientConnectionCount();
