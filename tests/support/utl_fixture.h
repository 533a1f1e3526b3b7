// A fresh temporary folder per test, named the program's way (C:\...).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

class UtlTempFolder : public ::testing::Test {
 protected:
  // The program's path of a name in the folder ("" for the folder itself, with "\").
  std::u16string P(const std::string& name) const { return tmp_.wide(name); }
  std::filesystem::path N(const std::string& name) const { return tmp_.path() / name; }
  void Put(const std::string& name, const std::string& bytes) const { tmp_.put(name, bytes); }
  std::string Get(const std::string& name) const { return tmp_.get(name); }
  // Names of the entries in the folder, sorted and joined by blanks.
  std::string Listing() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tmp_.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
  }

  TempFolder tmp_;
};
