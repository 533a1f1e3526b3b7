// The configuration loader: the input is the content of "mcp_config.json";
// the settings are read from it and the tools' feature flags applied.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/log.h"
#include "fuzz/fuzz_scratch.h"
#include "json/json.h"
#include "platform/vdrive.h"
#include "server/core/config.h"
#include "server/tools/tool_registration.h"
#include "server/tools/tool_states_json.h"

namespace {

struct Scratch {
  Scratch() {
    W_JSON_Initialize();
    INT_RegisterAllTools();
  }
  FuzzScratch dir{"vrk_config_fuzz_"};
};

std::filesystem::path ConfigFile() {
  static const Scratch scratch;
  return scratch.dir.folder() / "mcp_config.json";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::filesystem::path file = ConfigFile();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  if (INT_LoadOrCreateConfig(PLT_PathFromNative(file.string()))) {
    INT_ApplyFeatureFlags(MCP_GetConfigDocument());
  }
  MCP_DiscardLogLines();
  return 0;
}
