/*
 * Translates errno values into Windows error codes through one fixed table, scanned in order.
 * Values the table does not hold become one general failure code. The setter stores the translated
 * code as the thread's last error.
 */
#include "platform/errors.h"

#include <cerrno>

#include "platform/last_error.h"

namespace {

// One row of the table: an errno value and the Windows code it becomes.
struct ErrnoMap {
  int err;
  std::uint32_t win;
};

// Several errno values share one Windows code, so the mapping cannot be reversed. Should two errno
// names have the same value on some system, the first row wins.
constexpr ErrnoMap kErrnoMap[] = {
    {0, 0},                 // ERROR_SUCCESS
    {EPERM, 5},             // ERROR_ACCESS_DENIED
    {ENOENT, 2},            // ERROR_FILE_NOT_FOUND
    {ESRCH, 87},            // ERROR_INVALID_PARAMETER (no such process)
    {EINTR, 1223},          // ERROR_CANCELLED
    {EIO, 1117},            // ERROR_IO_DEVICE
    {ENXIO, 2},             // ERROR_FILE_NOT_FOUND
    {E2BIG, 87},            // ERROR_INVALID_PARAMETER
    {ENOEXEC, 193},         // ERROR_BAD_EXE_FORMAT
    {EBADF, 6},             // ERROR_INVALID_HANDLE
    {ECHILD, 128},          // ERROR_WAIT_NO_CHILDREN
    {EAGAIN, 33},           // ERROR_LOCK_VIOLATION
    {ENOMEM, 8},            // ERROR_NOT_ENOUGH_MEMORY
    {EACCES, 5},            // ERROR_ACCESS_DENIED
    {EBUSY, 32},            // ERROR_SHARING_VIOLATION
    {EEXIST, 183},          // ERROR_ALREADY_EXISTS
    {EXDEV, 17},            // ERROR_NOT_SAME_DEVICE
    {ENODEV, 15},           // ERROR_INVALID_DRIVE
    {ENOTDIR, 3},           // ERROR_PATH_NOT_FOUND
    {EISDIR, 5},            // ERROR_ACCESS_DENIED
    {EINVAL, 87},           // ERROR_INVALID_PARAMETER
    {ENFILE, 4},            // ERROR_TOO_MANY_OPEN_FILES
    {EMFILE, 4},            // ERROR_TOO_MANY_OPEN_FILES
    {ETXTBSY, 32},          // ERROR_SHARING_VIOLATION
    {EFBIG, 223},           // ERROR_FILE_TOO_LARGE
    {ENOSPC, 112},          // ERROR_DISK_FULL
    {ESPIPE, 131},          // ERROR_NEGATIVE_SEEK
    {EROFS, 19},            // ERROR_WRITE_PROTECT
    {EMLINK, 1142},         // ERROR_TOO_MANY_LINKS
    {EPIPE, 109},           // ERROR_BROKEN_PIPE
    {ENAMETOOLONG, 206},    // ERROR_FILENAME_EXCED_RANGE
    {ENOTEMPTY, 145},       // ERROR_DIR_NOT_EMPTY
    {ELOOP, 1921},          // ERROR_CANT_RESOLVE_FILENAME
    {ETIMEDOUT, 1460},      // ERROR_TIMEOUT
    {ENOTSUP, 50},          // ERROR_NOT_SUPPORTED
    {EDQUOT, 1295},         // ERROR_DISK_QUOTA_EXCEEDED
};

}  // namespace

// A linear scan of the table. Example: ENOENT gives 2, while ENOLCK, which no row holds, gives 31.
std::uint32_t PLT_WinErrorFromErrno(int err) {
  for (const ErrnoMap& m : kErrnoMap)
    if (m.err == err) return m.win;
  return 31;  // ERROR_GEN_FAILURE
}

void PLT_SetLastErrorFromErrno(int err) { PLT_SetLastError(PLT_WinErrorFromErrno(err)); }
