// An exclusive flock on a lock file, held for a scope: how the stores that
// several processes may rewrite (the registry store, the service table) keep
// one writer at a time between processes.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

class PLT_LockFileHold {
 public:
  // The lock file is made (mode 0600) when missing; without it the scope
  // runs unlocked, as a store without a writable folder does.
  explicit PLT_LockFileHold(const std::string& native_path)
      : fd_(::open(native_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~PLT_LockFileHold() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the flock
  }
  PLT_LockFileHold(const PLT_LockFileHold&) = delete;
  PLT_LockFileHold& operator=(const PLT_LockFileHold&) = delete;

 private:
  int fd_;
};
