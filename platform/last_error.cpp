/*
 * Keeps one error code per thread, set and read by that thread.
 */
#include "platform/last_error.h"

namespace {
thread_local std::uint32_t t_last_error = 0;
}

void PLT_SetLastError(std::uint32_t code) { t_last_error = code; }
std::uint32_t PLT_GetLastError() { return t_last_error; }
