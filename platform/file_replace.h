// Replacing a file's whole content so that a crash never leaves it half
// written: the bytes go to a new temporary file beside it (created
// exclusively, mode 0600), which is flushed to disk and renamed over the
// target. The target keeps its permission bits; a new file gets 0600.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// 0, or a Windows error code (also left as the thread's last error). On
// failure the target is unchanged and no temporary file is left behind.
std::uint32_t PLT_FileReplace(std::u16string_view path, std::string_view bytes);

// Removes what replaces of the target cut short by the end of the process
// (between writing the temporary file and the rename) left beside it:
// "<name>.<12 hex digits>.tmp". The caller holds the lock that the target's
// writers take, so no live write loses its file. The paths removed, in the
// program's form.
std::vector<std::u16string> PLT_FileReplaceRemoveLeftovers(std::u16string_view path);

// The same replacement written in pieces (a download, an encoder's output):
// Open, Write as often as needed, then Commit; a writer destroyed without a
// Commit removes its temporary file and leaves the target as it was. Each
// call answers 0 or a Windows error code (also left as the last error).
class PLT_ReplaceWriter {
 public:
  PLT_ReplaceWriter() = default;
  ~PLT_ReplaceWriter() { Abandon(); }
  PLT_ReplaceWriter(const PLT_ReplaceWriter&) = delete;
  PLT_ReplaceWriter& operator=(const PLT_ReplaceWriter&) = delete;

  std::uint32_t Open(std::u16string_view path);
  std::uint32_t Write(std::string_view bytes);
  std::uint32_t Commit();
  void Abandon();

 private:
  int fd_ = -1;
  unsigned mode_ = 0600;
  std::string target_, temp_;
};
