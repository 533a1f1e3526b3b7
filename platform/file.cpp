/*
 * Files of the virtual drive are handled through POSIX descriptors, and every failure comes back
 * as a Windows code: from PLT_WinErrorFromErrno, or fixed values such as 2, 5 and 6. PLT_File owns
 * one descriptor. Open converts the path, opens it non-blocking, rejects anything but a regular
 * file, restores blocking reads, then takes the optional flock and only after that truncates. The
 * free functions work on paths alone and share the ENOENT mapping that tells a missing file from a
 * missing parent folder. Two thread-local countdowns, armed by PLT_FileFailAfter, make a chosen
 * PLT_File::Write or PLT_RenameFile call fail with a given code.
 */
#include "platform/file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/fd_write_internal.h"
#include "platform/vdrive.h"

namespace {

// countdown is the number of matching operations left before the one that fails; 0 means the seam
// is off.
struct FailSeam {
  unsigned countdown = 0;
  std::uint32_t code = 0;
};
// Thread-local, so a seam armed on one thread never changes what another thread's writes or
// renames return.
thread_local FailSeam t_fail_write;
thread_local FailSeam t_fail_rename;

// True (and the seam spent) when this operation is the one a test asked to fail.
bool seam_fires(FailSeam& seam) {
  if (seam.countdown == 0) return false;
  // Example: countdown 2 gives false on the first call (now 1) and true on the second (now 0);
  // after that it stays false until re-armed.
  return --seam.countdown == 0;
}

std::uint32_t from_errno(int err) { return PLT_WinErrorFromErrno(err); }

// Windows tells a missing file (2) from a missing folder on the way (3);
// Linux says ENOENT for both.
std::uint32_t missing_code(const std::string& native) {
  // Example: "/a/b/c" checks the parent "/a/b", while "/c" checks "/". A name with no slash at all
  // counts as a missing file.
  std::string::size_type slash = native.find_last_of('/');
  if (slash == std::string::npos) return 2;
  std::string parent = slash == 0 ? "/" : native.substr(0, slash);
  struct stat st;
  // The parent missing, unreadable or not a folder means the folder on the way is missing; only an
  // existing parent folder gives 2.
  if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return PLT_kErrorPathNotFound;
  return 2;
}

std::uint32_t errno_code(int err, const std::string& native) {
  // Only ENOENT needs the extra stat of the parent; every other errno maps directly.
  return err == ENOENT ? missing_code(native) : from_errno(err);
}

mode_t default_create_mode() {
  // Computed once per process. Reading the Umask line leaves the process mask untouched, whereas
  // umask() can only report it by setting it.
  static const mode_t mode = [] {
    // 022 applies when /proc cannot be opened or has no Umask line.
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
      char line[256];
      unsigned value = 0;
      while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
          mask = static_cast<mode_t>(value);
          break;
        }
      std::fclose(f);
    }
    // Example: mask 022 gives 0644, mask 077 gives 0600.
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

}  // namespace

PLT_File& PLT_File::operator=(PLT_File&& other) noexcept {
  // The self-check keeps x = std::move(x) from closing the descriptor it would keep.
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

std::uint32_t PLT_File::Open(std::u16string_view path, unsigned flags) {
  // Closing first means a failed Open leaves the object closed, never holding an earlier file.
  Close();
  std::string native;
  if (std::uint32_t err = PLT_PathToNative(path, native)) return err;
  if (native.empty()) return 2;
  // Non-blocking only for the open itself, so a pipe cannot stall it.
  int oflags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  bool rd = flags & PLT_kOpenRead, wr = flags & PLT_kOpenWrite;
  // Both flags give O_RDWR, write alone O_WRONLY, and read alone or neither O_RDONLY.
  oflags |= rd && wr ? O_RDWR : wr ? O_WRONLY : O_RDONLY;
  if (flags & PLT_kOpenAppend) oflags |= O_APPEND;
  // The mode matters only with O_CREAT, and the kernel still removes the umask bits from it.
  mode_t mode = 0666;
  // New takes precedence over Create: an existing file then fails with EEXIST instead of being
  // opened.
  if (flags & PLT_kOpenNew) {
    oflags |= O_CREAT | O_EXCL;
    mode = 0600;
  } else if (flags & PLT_kOpenCreate) {
    oflags |= O_CREAT;
  }
  int fd;
  do fd = ::open(native.c_str(), oflags, mode);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno_code(errno, native);
  struct stat st;
  // The descriptor is closed before returning 5, so a rejected folder, device or pipe leaks
  // nothing.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return 5;
  }
  // The status flags are the ones just given: no need to ask for them.
  fcntl(fd, F_SETFL, oflags & ~O_NONBLOCK);
  if (flags & (PLT_kOpenLockShared | PLT_kOpenLockExclusive)) {
    // Exclusive wins when both lock flags are set. LOCK_NB turns contention into an immediate
    // EWOULDBLOCK instead of a wait.
    int op = (flags & PLT_kOpenLockExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    int rc;
    do rc = flock(fd, op);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      int err = errno;
      ::close(fd);
      return err == EWOULDBLOCK ? PLT_kErrorSharingViolation : from_errno(err);
    }
  }
  // Truncating only after the lock is granted means an open refused for sharing never empties the
  // file another holder is using.
  if ((flags & PLT_kOpenTruncate) && ftruncate(fd, 0) != 0) {
    int err = errno;
    ::close(fd);
    return from_errno(err);
  }
  // fd_ is set only after every step has succeeded; each failure path closes the descriptor
  // itself.
  fd_ = fd;
  return 0;
}

void PLT_File::Close() {
  // Safe to call repeatedly: the destructor and Open both rely on it on an already closed object.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::uint32_t PLT_File::Read(void* buf, std::size_t n, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return 6;
  auto* p = static_cast<char*>(buf);
  // Loops over short reads until n bytes arrive or read returns 0 at end of file, so got < n only
  // at the end.
  while (got < n) {
    ssize_t r = ::read(fd_, p + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      // A file opened non-blocking (see PLT_FolderBeneath) whose reads
      // would not wait after all: from now on they wait.
      if (errno == EAGAIN && ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK) == 0) continue;
      return from_errno(errno);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return 0;
}

std::uint32_t PLT_File::Write(const void* data, std::size_t n) {
  if (fd_ < 0) return 6;
  // The seam is checked before any byte is written, so a fired seam leaves the file unchanged.
  if (seam_fires(t_fail_write)) return t_fail_write.code;
  int err = PLT_FdWriteAll(fd_, std::string_view(static_cast<const char*>(data), n));
  return err ? from_errno(err) : 0;
}

std::uint32_t PLT_File::Size(std::uint64_t& size) const {
  size = 0;
  if (fd_ < 0) return 6;
  struct stat st;
  if (fstat(fd_, &st) != 0) return from_errno(errno);
  // Comes from fstat, so it is the current length whatever the file position is.
  size = static_cast<std::uint64_t>(st.st_size);
  return 0;
}

std::uint32_t PLT_File::Seek(std::uint64_t pos) {
  if (fd_ < 0) return 6;
  // The position is absolute from the start; seeking past the end is allowed and later writes fill
  // the gap.
  return lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0 ? from_errno(errno) : 0;
}

std::uint32_t PLT_File::SeekEnd() {
  if (fd_ < 0) return 6;
  return lseek(fd_, 0, SEEK_END) < 0 ? from_errno(errno) : 0;
}

std::uint32_t PLT_File::TruncateHere() {
  if (fd_ < 0) return 6;
  // Example: writing 10 bytes from position 0 into a 100-byte file and then calling this leaves a
  // 10-byte file.
  off_t pos = lseek(fd_, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(fd_, pos) != 0) return from_errno(errno);
  return 0;
}

std::uint32_t PLT_File::Sync() {
  if (fd_ < 0) return 6;
  return fsync(fd_) != 0 ? from_errno(errno) : 0;
}

std::uint32_t PLT_File::SetModeLike(std::u16string_view like) {
  if (fd_ < 0) return 6;
  // The fallback mode is used when `like` fails to convert, is empty, is missing or is not a
  // regular file.
  mode_t mode = default_create_mode();
  std::string native;
  struct stat st;
  if (PLT_PathToNative(like, native) == 0 && !native.empty() && stat(native.c_str(), &st) == 0 &&
      S_ISREG(st.st_mode))
    mode = st.st_mode & 07777;
  return fchmod(fd_, mode) != 0 ? from_errno(errno) : 0;
}

PLT_PathKind PLT_PathKindOf(std::u16string_view path) {
  std::string native;
  if (PLT_PathToNative(path, native) != 0 || native.empty()) return PLT_PathKind::None;
  struct stat st;
  // stat follows links, so a broken link or an unreachable path reports None.
  if (stat(native.c_str(), &st) != 0) return PLT_PathKind::None;
  if (S_ISREG(st.st_mode)) return PLT_PathKind::File;
  if (S_ISDIR(st.st_mode)) return PLT_PathKind::Folder;
  return PLT_PathKind::Other;
}

std::uint32_t PLT_MakeFolder(std::u16string_view path) {
  std::string native;
  if (std::uint32_t err = PLT_PathToNative(path, native)) return err;
  if (native.empty()) return PLT_kErrorPathNotFound;
  // 0777 is reduced by the umask. ENOENT, meaning a missing parent, maps to path-not-found, and
  // any other errno goes through the general mapping.
  if (mkdir(native.c_str(), 0777) != 0) return errno == ENOENT ? PLT_kErrorPathNotFound : from_errno(errno);
  return 0;
}

std::uint32_t PLT_RenameFile(std::u16string_view from, std::u16string_view to) {
  std::string nfrom, nto;
  if (std::uint32_t err = PLT_PathToNative(from, nfrom)) return err;
  if (std::uint32_t err = PLT_PathToNative(to, nto)) return err;
  if (nfrom.empty() || nto.empty()) return 2;
  // The seam fires after both paths have converted, so a bad path still reports its own error
  // first.
  if (seam_fires(t_fail_rename)) return t_fail_rename.code;
  if (::rename(nfrom.c_str(), nto.c_str()) != 0) {
    int err = errno;
    struct stat st;
    // ENOENT with the source present means the target's folder is missing.
    if (err == ENOENT && lstat(nfrom.c_str(), &st) == 0) return PLT_kErrorPathNotFound;
    // Otherwise a missing source is judged like any missing path: 2, or the missing-folder code
    // when its parent is gone.
    return errno_code(err, nfrom);
  }
  return 0;
}

std::uint32_t PLT_DeleteFile(std::u16string_view path) {
  std::string native;
  if (std::uint32_t err = PLT_PathToNative(path, native)) return err;
  if (native.empty()) return 2;
  // ENOENT is refined by checking the parent, the same way Open does.
  if (::unlink(native.c_str()) != 0) return errno_code(errno, native);
  return 0;
}

void PLT_FileFailAfter(PLT_FileOp op, unsigned n, std::uint32_t code) {
  // Any op other than Write selects the rename seam.
  FailSeam& seam = op == PLT_FileOp::Write ? t_fail_write : t_fail_rename;
  seam.countdown = n;
  seam.code = code;
}
