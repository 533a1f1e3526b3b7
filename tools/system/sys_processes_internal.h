// What the process list shares with the host-process identification.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The wildcard pattern a typed filter stands for ("notepad.exe" gives
// "notepad.*", "/I x" gives "x.*", a text with "*" or "?" stays).
std::string SYS_ProcessPattern(std::string_view filter);
// Whether an executable name matches a pattern (letter case ignored).
bool SYS_ProcessNameMatches(std::string_view name, std::string_view pattern);
// The entries "PID: " + padded id + ", Name: " + name (ANSI) of the matching
// processes in snapshot order, at most 10001.
std::size_t SYS_ProcessList(std::vector<std::string>& list, std::string_view filter);
