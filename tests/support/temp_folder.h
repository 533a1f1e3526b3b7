// A fresh folder under the system's temporary folder, removed at the end.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/codepage.h"
#include "platform/vdrive.h"

class TempFolder {
 public:
  TempFolder() {
    // A random number in the name keeps tests that run at the same time in separate folders.
    path_ = std::filesystem::temp_directory_path() / ("vrk_fnd_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    // Gives the owner full rights on the folder itself first, so its entries can still be deleted
    // if a test took them away; the error_code keeps the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // With the default empty name the result is the folder's path with a trailing separator.
  std::string native(const std::string& name = "") const { return (path_ / name).string(); }
  // The program's ANSI form of a name in the folder ("C:\tmp\...\name").
  std::string ansi(const std::string& name = "") const {
    return PLT_Utf16ToAnsi(PLT_PathFromNative(native(name)));
  }
  std::u16string wide(const std::string& name = "") const { return PLT_PathFromNative(native(name)); }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  std::string get(const std::string& name) const { return ReadFile(path_ / name); }
  // Reads the whole file in binary; a file that cannot be opened gives an empty string.
  static std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path path_;
};
