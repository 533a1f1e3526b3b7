// SIGINT and SIGTERM as the status window's close box: the handler runs on a
// thread of its own (never in signal context), once per signal that arrives.
#pragma once

#include <functional>

// Call before any other thread is started: blocks both signals in the calling
// thread, which every later thread inherits, and starts the waiting thread.
bool PLT_OnTerminateSignals(std::function<void(int signal_number)> handler);
