// The server thread: owns the status window, its 250 ms timer, the listening
// socket and the message loop.
#pragma once

#include <cstdint>

#include "platform/window.h"

// The main routine of the server thread.
std::int32_t MCP_MainThread(PLT_Window host);
// The window procedure and its handlers (server thread only).
std::int64_t WindowProc(PLT_Window w, std::uint32_t msg, std::uint64_t wparam, std::int64_t lparam);
