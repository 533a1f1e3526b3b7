/*
 * Writes every byte to the descriptor: a short write resumes where it stopped and EINTR retries,
 * so the result is 0 or the failing errno.
 */
#include "platform/fd_write_internal.h"

#include <cerrno>
#include <unistd.h>

int PLT_FdWriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}
