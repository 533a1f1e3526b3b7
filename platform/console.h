// The debug console's stand-in: standard error. There is no console window
// to open or close; the text goes out as it is, in one write where the
// system allows, so lines of different threads do not mix.
#pragma once

#include <string_view>

void PLT_ConsoleWrite(std::string_view bytes);

// Writes to standard output straight through its descriptor (no stdio
// buffer, so a write that blocks on a full pipe holds no lock that process
// exit needs). Blocks until written or the output is gone.
void PLT_StdoutWrite(std::string_view bytes);
