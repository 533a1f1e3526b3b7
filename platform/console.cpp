#include "platform/console.h"

#include <unistd.h>

#include "platform/fd_write_internal.h"
#include "platform/sigpipe_internal.h"

// Nowhere to report a broken output, so a failed write is dropped.
void PLT_ConsoleWrite(std::string_view bytes) { PLT_FdWriteAll(STDERR_FILENO, bytes); }

void PLT_StdoutWrite(std::string_view bytes) {
  // A reader that went away must not end the server.
  PLT_SigpipeBlock no_sigpipe;
  PLT_FdWriteAll(STDOUT_FILENO, bytes);
}
