// Entry of the server program: fills the table through which the server core
// reaches the tool groups (a group not built yet is simply absent), turns
// SIGINT and SIGTERM into the status window's confirmed close, and runs the
// server's main routine.
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "math/evaluator.h"
#include "math/math_tools.h"
#include "net/net.h"
#include "platform/term_signals.h"
#include "server/core/groups.h"
#include "server/core/mcp.h"
#include "server/core/signals.h"
#include "server/rpc/registration_push.h"
#include "tools/io/data_tools.h"
#include "tools/io/funcmem.h"
#include "tools/io/io_tools.h"
#include "tools/io/memory.h"
#include "tools/io/text_tools.h"
#include "tools/system/screen_capture.h"
#include "tools/system/system_tools.h"
#include "tasks/jobs.h"
#include "tasks/knowledge_base.h"
#include "tasks/recipes.h"
#include "tasks/task_tools.h"
#include "tasks/tasks.h"
#include "web/http/http_push.h"
#include "web/tools/web_tools.h"

int main() {
  // Before any other thread exists, so every thread inherits the mask.
  PLT_OnTerminateSignals([](int) { MCP_PostSignal(u"FORCE_END"); });
  static const MCP_ToolGroup groups[] = {
      MTH_MathToolsGroup(),
      SYS_FileToolsGroup(),
      SYS_SystemToolsGroup(),
      TSK_TaskToolsGroup(),
      TSK_UserToolsGroup(),
      {"MemoryTools", FM_Memory_Dispatcher},
      {"ClipboardTools", FM_Clipboard_Dispatcher},
      {"DataTools", FM_Data_Dispatcher, INT_RegisterTools_DataTools},
      {"TextTools", FM_Text_Dispatcher, INT_RegisterTools_TextTools},
      {"FunctionalMemoryTools", FM_FunctionalMemory_Dispatcher},
      WEB_WebToolsGroup(),
  };
  MCP_GroupTable table;
  table.groups = groups;
  table.group_count = std::size(groups);
  table.prepare_tables = [] {
    MCP_PrepareTaskTables();
    MCP_MemoryPrepare();
  };
  // The TEMP memory tier stays: client threads that outlive the shut-down
  // may still read it.
  table.release_tables = MCP_ReleaseTaskTables;
  table.set_coord_parse_mode = SCR_SetCoordParseMode;
  table.load_knowledge_base = [] { INT_LoadKnowledgeBase(); };
  table.load_user_recipes = LoadUserRecipes;
  table.apply_script_defaults = MCP_ApplyScriptDefaults;
  table.remove_interrupted_writes = [] {
    MCP_MemoryRemoveInterruptedWrites();
    SYS_RemoveInterruptedWrites();
  };
  table.auto_clean_jobs = MCP_AutoCleanJobs;
  table.initialized_notification = INT_HandleInitializedNotification;
  table.memory_maintenance = MemoryMaintenance;
  table.memory_recall = [](std::u16string_view key) { return MCP_MemoryRecall(key); };
  table.memory_store = [](std::u16string_view key, std::u16string_view value) {
    MCP_MemoryStore(key, value, kMemPermanent);
  };
  table.trace_hides_body = IO_TraceHidesBody;
  table.network_initialize = NW_Initialize;
  MCP_SetGroupTable(table);
  DT_SetWebHandlers(WebTools::FetchText, WebTools::ExtractText);
  Eval_SetMemoryReader(MTH_RecallForEval);
  MCP_SetHttpPost(HTP_PostForServer);
  const int code = MCP_Main();
  // A thread still inside a request would meet the destructors of the tables
  // it uses: leave without running them.
  if (MCP_DetachedThreadCount() > 0) {
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
