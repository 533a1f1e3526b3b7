#include "platform/console.h"

#include <unistd.h>

#include <cerrno>

void PLT_ConsoleWrite(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere to report a broken standard error
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}
