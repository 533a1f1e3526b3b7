/*
 * Replaces a file's content atomically. PLT_ReplaceWriter creates a temporary file beside the
 * target, named with 12 random hex digits, collects the bytes there, and on Commit applies the
 * target's old permission bits, syncs, closes and renames it over the target. Calls go Open, any
 * number of Writes, then Commit or Abandon, and a failing Commit unlinks the temporary file. Each
 * failure is also stored as the thread's last error. PLT_FileReplace runs that sequence once, and
 * PLT_FileReplaceRemoveLeftovers deletes files matching the temporary naming pattern.
 */
#include "platform/file_replace.h"

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/fd_write_internal.h"
#include "platform/last_error.h"
#include "platform/vdrive.h"

namespace {

std::uint32_t Fail(int err) {
  std::uint32_t code = PLT_WinErrorFromErrno(err);
  PLT_SetLastError(code);
  return code;
}

}  // namespace

std::vector<std::u16string> PLT_FileReplaceRemoveLeftovers(std::u16string_view path) {
  std::vector<std::u16string> removed;
  std::string target;
  if (PLT_PathToNative(path, target) != 0) return removed;
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == 0 ? "/" : target.substr(0, slash);
  // Example: target "/d/notes.txt" gives the folder "/d" and the prefix "notes.txt.".
  const std::string prefix = target.substr(slash + 1) + ".";
  struct Closer {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  std::unique_ptr<DIR, Closer> dir(::opendir(folder.c_str()));
  if (!dir) return removed;
  std::vector<std::string> found;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string_view name = e->d_name;
    // The prefix, 12 hex digits and ".tmp" make exactly prefix.size() + 16 characters.
    if (name.size() != prefix.size() + 16 || !name.starts_with(prefix) || !name.ends_with(".tmp")) continue;
    const std::string_view middle = name.substr(prefix.size(), 12);
    // Only lowercase hex digits match, which is what %02x writes.
    if (middle.find_first_not_of("0123456789abcdef") == std::string_view::npos) found.emplace_back(name);
  }
  // Names are collected before anything is unlinked, so readdir never walks a folder that is
  // changing under it.
  for (const std::string& name : found) {
    const std::string full = (folder == "/" ? "" : folder) + "/" + name;
    if (::unlink(full.c_str()) == 0) removed.push_back(PLT_PathFromNative(full));
  }
  return removed;
}

std::uint32_t PLT_ReplaceWriter::Open(std::u16string_view path) {
  Abandon();
  std::uint32_t code = PLT_PathToNative(path, target_);
  if (code != 0) {
    PLT_SetLastError(code);
    return code;
  }
  // A new target gets 0600; an existing one keeps its bits, setuid and sticky included. A folder
  // is refused.
  mode_ = 0600;
  struct stat st;
  if (::stat(target_.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
    mode_ = st.st_mode & 07777;
  }
  // Up to 16 random names are tried; only EEXIST moves on to another name, and any other error
  // ends Open.
  for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    unsigned char rnd[6];
    PLT_RandomBytes(rnd, sizeof rnd);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%02x%02x%02x%02x%02x%02x", rnd[0], rnd[1], rnd[2], rnd[3], rnd[4], rnd[5]);
    temp_ = target_ + suffix + ".tmp";
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0 && errno != EEXIST) return Fail(errno);
  }
  return fd_ < 0 ? Fail(EEXIST) : 0;
}

std::uint32_t PLT_ReplaceWriter::Write(std::string_view bytes) {
  if (fd_ < 0) return Fail(EBADF);
  int err = PLT_FdWriteAll(fd_, bytes);
  return err ? Fail(err) : 0;
}

std::uint32_t PLT_ReplaceWriter::Commit() {
  if (fd_ < 0) return Fail(EBADF);
  int err = 0;
  // With 0600 the fchmod is skipped because the temporary file was created with that mode.
  if (mode_ != 0600 && ::fchmod(fd_, mode_) != 0) err = errno;
  // Syncing before the rename puts the bytes on disk before the target's name points at them.
  if (!err && ::fsync(fd_) != 0) err = errno;
  if (::close(fd_) != 0 && !err) err = errno;
  fd_ = -1;
  // The rename happens only when every earlier step succeeded, and the first error is the one
  // reported.
  if (!err && ::rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(temp_.c_str());
    return Fail(err);
  }
  temp_.clear();
  return 0;
}

void PLT_ReplaceWriter::Abandon() {
  // After Commit, or when Open failed, fd_ is -1 and nothing is unlinked.
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(temp_.c_str());
  temp_.clear();
}

std::uint32_t PLT_FileReplace(std::u16string_view path, std::string_view bytes) {
  PLT_ReplaceWriter w;
  std::uint32_t code = w.Open(path);
  // Each step runs only if the previous one returned 0. If Commit is never reached, the writer's
  // destructor abandons the temporary file.
  if (code == 0) code = w.Write(bytes);
  if (code == 0) code = w.Commit();
  return code;
}
