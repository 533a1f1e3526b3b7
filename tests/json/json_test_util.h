// Helpers shared by the JSON library's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "json/encoding.h"
#include "json/json.h"

// A small fixed-seed generator for the random-input tests.
struct JsonTestRng {
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  std::uint32_t Below(std::uint32_t n) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<std::uint32_t>(s >> 16) % n;
  }
};

inline std::string U8(std::u16string_view s) { return INT_WstrToUtf8(s); }
inline std::u16string U16(std::string_view s) { return INT_Utf8ToWstr(s); }

// The text of the thread's last error message, after "Error (code): ".
inline std::string ErrText() {
  std::string m = U8(W_JSON_GetLastErrorMessage());
  std::size_t at = m.find("): ");
  return at == std::string::npos ? m : m.substr(at + 3);
}

// The routine named in the last error message.
inline std::string ErrRoutine() {
  std::string m = U8(W_JSON_GetLastErrorMessage());
  std::size_t b = m.find("[JSON:");
  std::size_t e = m.find("] Error");
  return b == std::string::npos || e == std::string::npos ? std::string() : m.substr(b + 6, e - b - 6);
}

inline std::int32_t Parse(std::string_view utf8) { return W_JSON_ParseString(U16(utf8)); }
inline std::string Compact(std::int32_t h) { return U8(W_JSON_ToString(h, 0, 0)); }
inline std::string Pretty(std::int32_t h, std::int32_t indent = 0) { return U8(W_JSON_ToString(h, 1, indent)); }

// A freshly initialised node store for every test.
class JsonTest : public ::testing::Test {
 protected:
  void SetUp() override { W_JSON_Initialize(); }
};
