// The test process's own figures from /proc/self/status.
#pragma once

#include <fstream>
#include <string>
#include <string_view>

// A "Name: value kB" field of /proc/self/status in KiB (VmRSS:, VmHWM:, ...);
// -1 when it is not there.
inline long ProcStatusKiB(std::string_view field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(field)) return std::stol(line.substr(field.size()));
  return -1;
}

// The peak resident size (VmHWM) starts again from the present size.
inline void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }
