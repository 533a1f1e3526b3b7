#include "platform/file_beneath.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/vdrive.h"

namespace {

constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorDirectory = 267;  // "The directory name is invalid."
// A resolution the kernel gave up on because the tree moved under it is
// tried again this often before the file is opened the ordinary way.
constexpr int kBeneathTries = 3;

// Set once the kernel turned the beneath-resolution down as unknown.
std::atomic<bool> g_no_openat2{false};

// Non-blocking, so that opening a pipe cannot stall.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

int open_beneath(int dir, const char* rel, int& err) {
  open_how how{};
  how.flags = kReadFlags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  int fd = -1;
  for (int tries = 0; tries < kBeneathTries; ++tries) {
    fd = static_cast<int>(::syscall(SYS_openat2, dir, rel, &how, sizeof how));
    err = fd < 0 ? errno : 0;
    if (fd >= 0 || (err != EAGAIN && err != EINTR)) break;
  }
  if (err == ENOSYS) g_no_openat2.store(true, std::memory_order_relaxed);
  return fd;
}

// Where an open descriptor is, as the kernel names it ("" when it cannot).
std::string place_of(int fd) {
  char link[48];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  std::string where(PATH_MAX + 1, '\0');
  const ssize_t n = ::readlink(link, where.data(), where.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= where.size()) return {};
  where.resize(static_cast<std::size_t>(n));
  // Only a path names a place that can be judged.
  return where[0] == '/' ? where : std::string();
}

// Whether the open file lies in the open folder, by whole components.
bool lies_within(int file, int folder) {
  const std::string root = place_of(folder), where = place_of(file);
  if (root.empty() || where.empty()) return false;
  if (root == "/") return true;
  return where.size() > root.size() && where.compare(0, root.size(), root) == 0 && where[root.size()] == '/';
}

// The Windows code and the finding of a failed open.
PLT_Beneath failed_open(int dir, const std::string& rel, int err, std::uint32_t& error) {
  struct stat st;
  switch (err) {
    case ENOENT: {
      // Windows tells a missing file (2) from a missing folder on the way (3).
      const std::size_t slash = rel.find_last_of('/');
      const bool parent = slash == std::string::npos ||
                          (::fstatat(dir, rel.substr(0, slash).c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode));
      error = parent ? kErrorFileNotFound : PLT_kErrorPathNotFound;
      return PLT_Beneath::Missing;
    }
    case ENOTDIR:
      error = PLT_kErrorPathNotFound;
      return PLT_Beneath::Missing;
    case EACCES:
    case EPERM:
      // A file that is there but refused, or a folder on the way that
      // cannot be searched (then there is no file to speak of).
      error = kErrorAccessDenied;
      return ::fstatat(dir, rel.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode) ? PLT_Beneath::Failed
                                                                            : PLT_Beneath::Missing;
    case ELOOP:
    case ENAMETOOLONG:
      error = PLT_WinErrorFromErrno(err);
      return PLT_Beneath::Missing;
    default:
      error = PLT_WinErrorFromErrno(err);
      return PLT_Beneath::Failed;
  }
}

}  // namespace

std::uint32_t PLT_FolderBeneath::Open(std::u16string_view path) {
  Close();
  std::string native;
  if (std::uint32_t err = PLT_PathToNative(path, native)) return err;
  if (native.empty() || native.find('\0') != std::string::npos) return PLT_kErrorPathNotFound;
  int fd;
  do fd = ::open(native.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ENOTDIR ? kErrorDirectory : errno == ENOENT ? PLT_kErrorPathNotFound
                                                                         : PLT_WinErrorFromErrno(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return PLT_WinErrorFromErrno(err);
  }
  fd_ = fd;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  path_ = std::move(native);
  return 0;
}

void PLT_FolderBeneath::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  dev_ = ino_ = 0;
  path_.clear();
}

bool PLT_FolderBeneath::IsStillAt() const {
  struct stat st;
  return fd_ >= 0 && ::stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == dev_ && st.st_ino == ino_;
}

PLT_Beneath PLT_FolderBeneath::OpenFile(std::u16string_view relative, PLT_File& file, std::uint64_t& size,
                                        std::uint32_t& error) const {
  file.Close();
  size = 0;
  error = 0;
  if (fd_ < 0) {
    error = PLT_kErrorPathNotFound;
    return PLT_Beneath::Missing;
  }
  std::string rel;
  if (std::uint32_t err = PLT_PathToNative(relative, rel)) {
    error = err;
    return PLT_Beneath::Missing;
  }
  // Whatever the text's form, it names a place below the folder.
  rel.erase(0, rel.find_first_not_of('/'));
  if (rel.find('\0') != std::string::npos) {
    error = kErrorFileNotFound;
    return PLT_Beneath::Missing;
  }
  if (rel.empty()) rel = ".";  // the folder itself: no file

  int err = ENOSYS;
  int fd = g_no_openat2.load(std::memory_order_relaxed) ? -1 : open_beneath(fd_, rel.c_str(), err);
  // The kernel resolved the path without leaving the folder: nothing more
  // to judge. A link that leaves the folder by its text (or a kernel, or a
  // system-call filter, without the resolution: ENOSYS, EPERM) is followed
  // the ordinary way and the file judged where it lies.
  const bool judged = fd >= 0;
  if (fd < 0 && (err == EXDEV || err == ELOOP || err == EAGAIN || err == ENOSYS || err == EPERM)) {
    do fd = ::openat(fd_, rel.c_str(), kReadFlags);
    while (fd < 0 && errno == EINTR);
    err = fd < 0 ? errno : 0;
  }
  if (fd < 0) return failed_open(fd_, rel, err, error);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = kErrorAccessDenied;
    return PLT_Beneath::NotAFile;
  }
  if (!judged && !lies_within(fd, fd_)) {
    ::close(fd);
    error = kErrorAccessDenied;
    return PLT_Beneath::Outside;
  }
  // O_NONBLOCK stays: it has no effect on a regular file's reads, and
  // should a read say "would block" all the same, PLT_File::Read clears it.
  file.Adopt(fd);
  size = static_cast<std::uint64_t>(st.st_size);
  return PLT_Beneath::Opened;
}
