// Calling one SystemTools function by its short name, and the
// content-wrapped text answer to compare with.
#pragma once

#include <string>

#include "tests/tools/system/sys_test_util.h"
#include "tools/system/system_tools.h"

namespace systest {

inline std::string CallSystem(const std::string& function, const std::string& args) {
  return Call(FM_System_Dispatcher, "SystemTools::" + function, args);
}

// {"content":[{"text":TEXT,"type":"text"}]}
inline std::string Wrapped(const std::string& text) {
  return R"({"content":[{"text":")" + Escape(text) + R"(","type":"text"}]})";
}

}  // namespace systest
