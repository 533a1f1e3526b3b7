// The client threads: each serves one accepted connection's HTTP requests
// for the connection's whole life. Threads are reused: a connection goes to
// an idle thread of the pool, or to a new one while fewer than the cap are
// busy; a thread idle for INT_kClientIdleMs ends.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/thread_pool.h"
#include "server/http/connection.h"
#include "server/http/http_request.h"

// Client connections served at once; the server thread answers 503 to one
// more and closes it.
constexpr std::int32_t INT_kMaxClientConnections = 4096;
// The stack of every client thread.
constexpr std::size_t INT_kClientStackBytes = 1048576;
// How long a client thread waits idle for a new connection before it ends.
constexpr std::int64_t INT_kClientIdleMs = 2000;
// How long a client thread whose connection ended watches for the next one
// before it sleeps (µs): a client that reconnects at once is served without
// a sleep and wake-up of the thread.
constexpr std::int64_t INT_kClientSpinUs = 100;

// Hands the connection to a client thread. kFull when the cap is reached;
// the connection is then still the caller's, as it is on any failure.
PLT_PoolRun INT_ClientStart(SRV_Conn c);

// Ends every client thread once its connection is done (the caller closes
// the connections first); true when all ended within the time-out and
// none is left.
bool INT_ClientStopAll(std::int64_t timeout_ms);

// Client threads that exist (busy or idle), and those serving a connection.
std::int32_t INT_ClientThreadCount();
std::int32_t INT_ClientConnectionCount();
