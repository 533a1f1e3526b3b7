// Start-up upkeep of the files the registry store and the service table
// rewrite: a rewrite cut short by the end of the process leaves its
// temporary file, which the next start removes.
#include "foundation/log.h"
#include "json/encoding.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "tools/system/system_tools.h"

void SYS_RemoveInterruptedWrites() {
  for (const auto& removed : {PLT_RegRemoveInterruptedWrites(), PLT_SvcRemoveInterruptedWrites()})
    for (const std::u16string& path : removed)
      MCP_Log(2, "Removed the temporary file of an interrupted write: " + INT_WstrToAnsi(path));
}
