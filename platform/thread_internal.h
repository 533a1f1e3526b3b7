// What the thread routines of platform/ share.
#pragma once

#include <cstddef>

// The stack size to ask of pthreads for a stated size: under the sanitizers
// a 1 MB stack is too small for instrumented frames, so the stated sizes
// hold for the normal build.
std::size_t PLT_ThreadStackBytes(std::size_t asked);
