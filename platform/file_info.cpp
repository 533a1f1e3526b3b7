/*
 * Reads and changes file metadata with stat and chmod on the path's native form, returning Windows
 * codes. stat_path is the shared first step: it converts the path, turns an empty result or ENOENT
 * into 2, and follows symbolic links.
 */
#include "platform/file_info.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/errors.h"
#include "platform/vdrive.h"

namespace {

std::uint32_t stat_path(std::u16string_view path, std::string& native, struct stat& st) {
  if (std::uint32_t err = PLT_PathToNative(path, native)) return err;
  if (native.empty()) return 2;
  if (::stat(native.c_str(), &st) != 0) return errno == ENOENT ? 2 : PLT_WinErrorFromErrno(errno);
  return 0;
}

}  // namespace

std::uint32_t PLT_FileInfoOf(std::u16string_view path, PLT_FileInfo& info) {
  info = PLT_FileInfo{};
  std::string native;
  struct stat st;
  if (std::uint32_t err = stat_path(path, native, st)) return err;
  info.kind = S_ISREG(st.st_mode) ? PLT_PathKind::File : S_ISDIR(st.st_mode) ? PLT_PathKind::Folder : PLT_PathKind::Other;
  // Folders and other kinds report size 0 even though stat gives them a length.
  info.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  info.write_seconds = st.st_mtim.tv_sec;
  info.write_nanoseconds = st.st_mtim.tv_nsec;
  return 0;
}

std::uint32_t PLT_ClearReadOnly(std::u16string_view path) {
  std::string native;
  struct stat st;
  if (std::uint32_t err = stat_path(path, native, st)) return err;
  // If the owner can already write, nothing changes, even when group or others lack write
  // permission.
  if (st.st_mode & S_IWUSR) return 0;
  // Keeps every other bit. Example: 0444 becomes 0644.
  if (::chmod(native.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0) return PLT_WinErrorFromErrno(errno);
  return 0;
}

bool PLT_FileIsReadOnly(std::u16string_view path) {
  std::string native;
  struct stat st;
  return stat_path(path, native, st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

bool PLT_FileIsReadableByOthers(std::u16string_view path) {
  std::string native;
  struct stat st;
  // A failed conversion or stat counts as not readable by others.
  if (PLT_PathToNative(path, native) != 0 || ::stat(native.c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

std::uint32_t PLT_SetOwnerOnlyMode(std::u16string_view path) {
  std::string native;
  if (std::uint32_t e = PLT_PathToNative(path, native)) return e;
  // Every other bit is replaced, so execute, setuid and group or other bits are dropped.
  if (::chmod(native.c_str(), S_IRUSR | S_IWUSR) != 0) return PLT_WinErrorFromErrno(errno);
  return 0;
}
