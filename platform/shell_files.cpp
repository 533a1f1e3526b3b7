/*
 * Turns the program's paths into native ones, then moves with rename(2) or, across file systems, a
 * recursive copy followed by deleting the source. Trashing first reserves a unique name by
 * creating its .trashinfo file exclusively, and only then moves the item into files/ under that
 * name, removing the info file again if the move fails. Every step answers 0 or a Windows error
 * code mapped from errno or a std::error_code.
 */
#include "platform/shell_files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/fd_write_internal.h"
#include "platform/special_folders.h"
#include "platform/vdrive.h"

namespace fs = std::filesystem;

namespace {

// Maps a std::filesystem error through its errno value.
std::uint32_t win_error(const std::error_code& ec) { return PLT_WinErrorFromErrno(ec.value()); }

// A name that exists, also a dangling symbolic link.
bool exists_no_follow(const std::string& native) {
  struct stat st;
  return ::lstat(native.c_str(), &st) == 0;
}

// A lone "/" is kept so the root survives: "/a/b//" becomes "/a/b", "/" stays "/".
std::string without_trailing_slashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// rename(2), or across file systems a copy that keeps links and modes,
// followed by deleting the source.
std::uint32_t move_native(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  // Only a cross-device error falls back to copying; any other rename failure is final.
  if (errno != EXDEV) return PLT_WinErrorFromErrno(errno);
  std::error_code ec;
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing,
           ec);
  if (ec) {
    // A failed copy removes whatever it made at the destination before reporting the copy's error.
    std::error_code ignored;
    fs::remove_all(to, ignored);
    return win_error(ec);
  }
  // The source is deleted only after the whole copy succeeded.
  fs::remove_all(from, ec);
  return ec ? win_error(ec) : 0;
}

std::uint32_t to_native(std::u16string_view path, std::string& native) {
  // The path ends at its first NUL; an empty native result answers 2.
  if (std::uint32_t err = PLT_PathToNative(path.substr(0, path.find(u'\0')), native)) return err;
  if (native.empty()) return 2;
  native = without_trailing_slashes(native);
  return 0;
}

// Percent-escapes a path for the Path= line: every byte but the unreserved
// characters and "/".
std::string escape_path(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (alnum || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[4];
      // Four bytes hold "%XX" and its terminator; e.g. a space becomes "%20".
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

// Creates info/<name>.trashinfo exclusively, trying name, name.2, name.3, ...
// The exclusive create is what reserves the name among concurrent deleters.
std::uint32_t reserve_trash_name(const std::string& info_dir, const std::string& base, const std::string& text,
                                 std::string& name) {
  // At most 9999 names are tried, then 183 is answered.
  for (int n = 1; n < 10000; ++n) {
    name = n == 1 ? base : base + "." + std::to_string(n);
    std::string info = info_dir + "/" + name + ".trashinfo";
    int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return PLT_WinErrorFromErrno(errno);
    }
    int err = PLT_FdWriteAll(fd, text);
    ::close(fd);
    // A partly written info file is removed so its name is free again; the write's errno becomes
    // the result.
    if (err) ::unlink(info.c_str());
    return err ? PLT_WinErrorFromErrno(err) : 0;
  }
  return 183;
}

}  // namespace

std::uint32_t PLT_ShellMove(std::u16string_view from, std::u16string_view to) {
  std::string src, dst;
  if (std::uint32_t err = to_native(from, src)) return err;
  if (std::uint32_t err = to_native(to, dst)) return err;
  if (!exists_no_follow(src)) return 2;
  std::error_code ec;
  // e.g. moving "/a/x.txt" to an existing folder "/b" targets "/b/x.txt".
  if (fs::is_directory(dst, ec)) dst += "/" + fs::path(src).filename().string();
  fs::path parent = fs::path(dst).parent_path();
  if (!parent.empty()) {
    fs::create_directories(parent, ec);
    if (ec) return win_error(ec);
  }
  return move_native(src, dst);
}

std::uint32_t PLT_ShellTrash(std::u16string_view path) {
  std::string src;
  if (std::uint32_t err = to_native(path, src)) return err;
  if (!exists_no_follow(src)) return 2;
  std::error_code ec;
  fs::path absolute = fs::absolute(src, ec);
  if (ec) return win_error(ec);
  std::string base = absolute.filename().string();
  // A path whose last part is empty, "." or ".." answers 87.
  if (base.empty() || base == "." || base == "..") return 87;

  std::string data = PLT_UserDataFolderNative();
  if (data.empty()) return 3;
  fs::create_directories(data, ec);
  if (ec) return win_error(ec);
  std::string trash = data + "/Trash", files = trash + "/files", info = trash + "/info";
  // Each folder is made one level at a time with mode 0700; one that already exists is accepted.
  for (const std::string& dir : {trash, files, info}) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return PLT_WinErrorFromErrno(errno);
  }

  PLT_LocalTime now = PLT_GetLocalTime();
  char date[32];
  // Local time without a zone, in the form the DeletionDate line takes.
  std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", now.year, now.month, now.day, now.hour,
                now.minute, now.second);
  std::string text = "[Trash Info]\nPath=" + escape_path(absolute.lexically_normal().string()) +
                     "\nDeletionDate=" + date + "\n";
  std::string name;
  if (std::uint32_t err = reserve_trash_name(info, base, text, name)) return err;
  // The item takes the reserved name, so its info file and its entry under files/ share one name.
  std::uint32_t err = move_native(src, files + "/" + name);
  if (err) ::unlink((info + "/" + name + ".trashinfo").c_str());
  return err;
}
