/*
 * A path counts as read-only when it names a regular file with none of the owner, group or other
 * write bits set.
 */
#include "platform/file_attr.h"

#include <sys/stat.h>

#include <string>

#include "platform/vdrive.h"

bool PLT_FileIsReadOnly(std::u16string_view path) {
  std::string native;
  if (PLT_PathToNative(path, native) != 0 || native.empty()) return false;
  struct stat st;
  return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}
