// Byte images for the container tests: Bytes({0x02, 0, 0, 0}).
#pragma once

#include <initializer_list>
#include <string>

inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}
