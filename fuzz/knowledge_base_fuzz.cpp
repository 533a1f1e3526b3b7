// The knowledge-base loader: the input is the content of
// "VRK_Knowledgebase.txt", read by the streaming loader and parsed entry by
// entry into fresh tables.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/log.h"
#include "platform/vdrive.h"
#include "tasks/knowledge_base.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_scratch.h"

namespace {

std::filesystem::path KbFile() {
  static const FuzzScratch scratch("vrk_kb_fuzz_");
  return scratch.folder() / "VRK_Knowledgebase.txt";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = KbFile();
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  INT_KB_PrepareTables();
  FUZZ_CHECK(INT_KB_LoadFrom(PLT_PathFromNative(file.string())) == 1);
  for (std::int32_t i = 1; i <= INT_KB_RecordCount(); ++i) {
    for (std::int32_t ref : INT_KB_Record(i)->paramList) FUZZ_CHECK(ref >= 1 && ref <= INT_KB_ParamCount());
    for (std::int32_t ref : INT_KB_Record(i)->returnList) FUZZ_CHECK(ref >= 1 && ref <= INT_KB_ReturnCount());
  }
  INT_KB_ReleaseTables();
  MCP_DiscardLogLines();
  return 0;
}
