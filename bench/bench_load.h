// What the benchmark drivers print beside each figure: the machine's
// one-minute load average, as /proc/loadavg gives it.
#pragma once

#include <fstream>
#include <string>

inline std::string BenchLoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}
