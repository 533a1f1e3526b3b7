// The registry key store's root file: the input is the content of a root's
// file beside the program. A file the store accepts must survive a change and
// read back; one it refuses must stay untouched.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "platform/registry.h"

namespace {

struct Scratch {
  FuzzScratch dir{"vrk_registry_fuzz_"};
  Scratch() { PLT_RegSetFolder(dir.folder().string()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Scratch scratch;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const bool accepted = PLT_RegCheckFile(bytes);
  const std::filesystem::path file = scratch.dir.folder() / "HKEY_USERS.reg";
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  std::vector<std::string> names;
  const std::uint32_t listed = PLT_RegEnumKeys(PLT_RegRoot::kUsers, "", 0, names);
  if (accepted != (listed == 0)) std::abort();
  bool created = false;
  const std::uint32_t code = PLT_RegCreateKey(PLT_RegRoot::kUsers, "Fuzz\\Key", 0, created);
  if (!accepted) {
    if (code != 1015) std::abort();
    return 0;
  }
  if (code != 0 || PLT_RegSetValue(PLT_RegRoot::kUsers, "Fuzz\\Key", 0, "v", 3, std::string("\0%\n", 3)) != 0) std::abort();
  PLT_RegValue v;
  if (PLT_RegGetValue(PLT_RegRoot::kUsers, "fuzz\\KEY", 0, "V", v) != 0 || v.data != std::string("\0%\n", 3)) std::abort();
  std::vector<std::string> after;
  if (PLT_RegEnumKeys(PLT_RegRoot::kUsers, "", 0, after) != 0) std::abort();
  return 0;
}
