/*
 * Sets a file's permissions to owner read and write only, clearing every other bit; the result is
 * 0 or a Windows code.
 */
#include "platform/file_mode.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/errors.h"
#include "platform/vdrive.h"

std::uint32_t PLT_SetOwnerOnlyMode(std::u16string_view path) {
  std::string native;
  if (std::uint32_t e = PLT_PathToNative(path, native)) return e;
  if (chmod(native.c_str(), S_IRUSR | S_IWUSR) != 0) return PLT_WinErrorFromErrno(errno);
  return 0;
}
