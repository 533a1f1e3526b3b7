// A folder of a harness's own under the system's temporary folder: made
// exclusively (a second harness running at once never shares it) and removed
// at exit.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

class FuzzScratch {
 public:
  explicit FuzzScratch(std::string_view prefix) {
    std::random_device random;
    do {
      folder_ = std::filesystem::temp_directory_path() / (std::string(prefix) + std::to_string(random()));
    } while (!std::filesystem::create_directory(folder_));
  }
  ~FuzzScratch() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  FuzzScratch(const FuzzScratch&) = delete;
  FuzzScratch& operator=(const FuzzScratch&) = delete;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};
