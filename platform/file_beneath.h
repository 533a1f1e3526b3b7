// A folder held open, and files opened for reading beneath it. The path
// below the folder is resolved from the held folder itself, its links
// included, and a file that can only be reached by leaving the folder is
// never handed out: the kernel's beneath-resolution refuses it where the
// system has one; a link whose text leaves the folder (an absolute link,
// or one that climbs above it) is followed as usual and then judged by
// where the open file lies, links resolved, by whole components. The file
// judged is the file opened, so nothing swapped in between is served.
//
// The folder is held, not its path: renamed or replaced, it is still the
// folder that was opened. IsStillAt tells whether its path still names it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

// What opening a file beneath the folder found.
enum class PLT_Beneath : std::uint8_t {
  Opened,    // a regular file in the folder, open for reading
  Outside,   // it lies outside the folder
  NotAFile,  // a folder, device, pipe or socket
  Missing,   // nothing there, a link to nothing, or a folder on the way that cannot be searched
  Failed,    // a file that is there but cannot be opened (the error code says why)
};

class PLT_FolderBeneath {
 public:
  PLT_FolderBeneath() = default;
  ~PLT_FolderBeneath() { Close(); }
  PLT_FolderBeneath(const PLT_FolderBeneath&) = delete;
  PLT_FolderBeneath& operator=(const PLT_FolderBeneath&) = delete;

  // Holds the folder a path of the virtual drive names (links resolved):
  // 0, or a Windows error code (3 nothing there, 267 not a folder).
  std::uint32_t Open(std::u16string_view path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Whether the path it was opened by names the held folder still (links
  // resolved): one look at the path, no more.
  bool IsStillAt() const;
  // Opens the regular file at `relative` (components joined by "\" or "/")
  // beneath the folder, for reading, with its size. `error` is the Windows
  // code of a failure (2 missing, 3 a folder on the way missing, 5 denied
  // or not a file).
  PLT_Beneath OpenFile(std::u16string_view relative, PLT_File& file, std::uint64_t& size,
                       std::uint32_t& error) const;

 private:
  int fd_ = -1;
  std::uint64_t dev_ = 0, ino_ = 0;
  std::string path_;  // the system's form of the path it was opened by
};
