// Path resolution: special folder names, the base folder, the checks on a
// path, and the virtual drive's mapping to the Linux file system.
#include <cstdint>
#include <string>

#include "json/encoding.h"
#include "platform/vdrive.h"
#include "server/util/utl_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string path = INT_Utf8ToWstr(std::string_view(reinterpret_cast<const char*>(data), size));
  std::u16string resolved = UTL_ResolvePath(path);
  UTL_ResolvePath_SpecialFolders(path);
  UTL_ResolvePath_BaseDir(path);
  UTL_IsAbsolutePath(path);
  UTL_ValidatePath(path);
  UTL_FileNameOfPath(path);
  UTL_SanitizeFileName(path);
  UTL_NormalizeExtension(path);
  UTL_JoinPath(path, u"name.txt");
  std::string native;
  if (PLT_PathToNative(resolved, native) == 0) PLT_PathFromNative(native);
  return 0;
}
