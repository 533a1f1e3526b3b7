// Starting a program without waiting for it: an argument list, never a shell.
#pragma once

#include <string>
#include <vector>

// Starts `program` (a Linux path) with the arguments after argv[0]. True when
// it started; the child is reaped in the background. On failure the errno's
// Windows code is the calling thread's last error.
bool PLT_SpawnDetached(const std::string& program, const std::vector<std::string>& args);
