// The process life cycle: pre-initialisation, the one-time initialisation,
// the start and stop of the server thread and the final release, with the
// flags that tie the threads together.
#include "server/core/mcp.h"

#include <atomic>
#include <exception>
#include <memory>

#include "foundation/file_helpers.h"
#include "foundation/log.h"
#include "foundation/text_ascii.h"
#include "json/encoding.h"
#include "json/json.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/heap.h"
#include "platform/last_error.h"
#include "platform/thread.h"
#include "platform/vdrive.h"
#include "platform/window.h"
#include "server/core/base_dir.h"
#include "server/core/config.h"
#include "server/core/groups.h"
#include "server/core/resident.h"
#include "server/core/server_thread_internal.h"
#include "server/core/signals.h"
#include "server/core/status_window.h"
#include "server/http/client.h"
#include "server/http/connection.h"
#include "server/http/sessions.h"
#include "server/tools/tool_registration.h"
#include "server/tools/tool_states.h"
#include "server/tools/tool_states_json.h"
#include "server/tools/tools_list.h"
#include "server/tools/tools_list_cache.h"
#include "server/util/utl_paths.h"

namespace {

std::atomic<std::int32_t> g_initialised{0};
std::atomic<std::int32_t> g_stop{0};
std::atomic<std::int32_t> g_shutdown_requested{0};
std::atomic<std::int32_t> g_close_robot{0};
std::atomic<std::int32_t> g_server_ready{0};
std::atomic<std::int32_t> g_server_failed{0};
std::atomic<PLT_Window> g_host{0};
std::atomic<bool> g_tables_prepared{false};

std::atomic<std::int32_t> g_detached{0};

// How long the end of the process waits for client threads that are still
// inside a request once their connections are closed.
constexpr std::uint64_t kDetachedWaitMs = 2000;

std::mutex g_thread_mu;  // the server thread's handle
PLT_Thread g_server_thread;
std::uint32_t g_server_thread_id = 0;
std::uint32_t g_next_thread_id = 0;

std::mutex g_paths_mu;
std::u16string g_config_path, g_config_folder, g_memory_folder;

void run(void (*step)()) {
  if (step) step();
}

}  // namespace

// ---- Flags ----
bool MCP_IsStopRequested() { return g_stop != 0; }
void MCP_SetStopFlag(bool on) { g_stop = on ? 1 : 0; }
void MCP_SetShutdownRequested() { g_shutdown_requested = 1; }
std::int32_t MCP_IsShutdownRequested() { return g_shutdown_requested & 0xFF; }
void MCP_SetCloseRobotOnShutdown(std::int32_t flag) { g_close_robot = flag & 0xFF; }
std::int32_t MCP_GetCloseRobotFlag() { return g_close_robot; }
void MCP_SetServerReady(bool on) { g_server_ready = on ? 1 : 0; }
void MCP_SetServerFailed(bool on) { g_server_failed = on ? 1 : 0; }
std::int32_t MCP_GetServerState() { return g_server_failed ? 255 : g_server_ready ? 1 : 0; }
PLT_Window MCP_GetHostWindow() { return g_host; }
bool MCP_IsInitialised() { return g_initialised != 0; }

bool MCP_IsServerThreadAlive() {
  std::lock_guard<std::mutex> lk(g_thread_mu);
  return g_initialised && g_server_thread && g_server_thread.ExitCode() == PLT_kStillActive;
}

void INT_ClearServerThreadHandle() {
  std::lock_guard<std::mutex> lk(g_thread_mu);
  g_server_thread.Release();
  g_server_thread_id = 0;
}

void INT_DetachedThreadEnter() { ++g_detached; }
void INT_DetachedThreadLeave() { --g_detached; }
std::int32_t MCP_DetachedThreadCount() { return g_detached + INT_ClientThreadCount(); }

std::u16string MCP_GetConfigPath() {
  std::lock_guard<std::mutex> lk(g_paths_mu);
  return g_config_path;
}
std::u16string MCP_GetConfigFolder() {
  std::lock_guard<std::mutex> lk(g_paths_mu);
  return g_config_folder;
}
std::u16string MCP_GetMemoryFolder() {
  std::lock_guard<std::mutex> lk(g_paths_mu);
  return g_memory_folder;
}
void MCP_SetMemoryFolder(std::u16string folder) {
  std::lock_guard<std::mutex> lk(g_paths_mu);
  g_memory_folder = std::move(folder);
}

std::recursive_mutex& MCP_Lock(MCP_LockId id) {
  // Never destroyed, so no thread can take a deleted lock at exit.
  static auto* locks = new std::recursive_mutex[8];
  return locks[static_cast<int>(id)];
}

// ---- Life cycle ----
static void INT_InitCriticalSections() {
  // Nothing left to do: the locks exist from the start of the process (see
  // MCP_Lock).
}

void INT_MCP_InitGlobalArrays() {
  run(MCP_Groups().prepare_tables);
  g_tables_prepared = true;
}

std::int32_t MCP_PreInit() {
  INT_InitCriticalSections();
  INT_MCP_InitGlobalArrays();
  INT_InitSignalQueue();
  MCP_StoreLogLevel(2);
  return 1;
}

std::int32_t MCP_Init(std::u16string_view path) {
  if (g_initialised) return 1;
  const MCP_GroupTable& g = MCP_Groups();
  if (!g_tables_prepared) {
    INT_InitCriticalSections();
    MCP_SetLogLevel(2);
    INT_MCP_InitGlobalArrays();
    INT_InitSignalQueue();
  }
  if (g.set_coord_parse_mode) g.set_coord_parse_mode(1);
  MCP_MarkToolCacheDirty();
  W_JSON_Initialize();
  MCP_Log(3, "!!!!!!!!!! MCP_Init CALLED (Core Logic) !!!!!!!!!!");
  const std::u16string program = PLT_ProgramFolder();
  {
    const std::u16string_view given = TextTrimBlanks(path);
    std::lock_guard<std::mutex> lk(g_paths_mu);
    g_config_path = given.empty() ? program + u"mcp_config.json" : std::u16string(given);
    std::u16string folder = g_config_path.substr(0, g_config_path.find_last_of(u"\\/") == std::u16string::npos
                                                        ? 0
                                                        : g_config_path.find_last_of(u"\\/") + 1);
    while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/' || folder.back() == u' '))
      folder.pop_back();
    g_config_folder = folder + u"\\";
    g_memory_folder = program + u"Memory\\";
  }
  MCP_SetLogConfigFolder(INT_WstrToAnsi(MCP_GetConfigFolder()));
  // Tool paths resolve against the BaseDir, set up anew for each path, and
  // name the configuration folder in their placeholders.
  UTL_PathSources sources;
  sources.base_dir = [] { return INT_GetBaseDir(); };
  sources.config_folder = [] { return MCP_GetConfigFolder(); };
  UTL_SetPathSources(std::move(sources));
  UTL_MakeAllDirs(MCP_GetMemoryFolder());
  run(g.remove_interrupted_writes);
  INT_SetupBaseDir();
  MCP_Log(2, "Config File: " + INT_WstrToAnsi(TextTrimBlanks(MCP_GetConfigPath())));
  const std::int32_t loaded = INT_LoadOrCreateConfig(MCP_GetConfigPath());
  if (loaded < 0) return 0;  // the operator's file could not be read: no start on defaults
  if (loaded == 0) MCP_Log(1, "MCP_Init: CRITICAL - Failed to load/create configuration.");
  MCP_Log(3, "MCP_Init: Loading data and registering tools...");
  run(g.load_knowledge_base);
  run(g.load_user_recipes);
  INT_RegisterAllTools();
  MCP_Log(3, "MCP_Init: Applying feature flags...");
  INT_ApplyFeatureFlags(MCP_GetConfigDocument());
  INT_ClearServerThreadHandle();
  g_initialised = 1;
  run(g.apply_script_defaults);
  MCP_SetToolState("vrk_server_assistant", "ENABLED");
  return 1;
}

std::uint32_t MCP_ServerStart(PLT_Window host) {
  g_stop = 0;
  g_server_ready = 0;
  g_server_failed = 0;
  try {
    {
      std::lock_guard<std::mutex> lk(g_thread_mu);
      if (g_server_thread) {
        MCP_Log(2, "Server is already running.");
        return g_server_thread_id;
      }
    }
    if (!g_initialised) {
      MCP_Log(1, "FATAL: MCP_ServerStart called before MCP_Init. Aborting.");
      return 0;
    }
    if (!INT_FillToolsListCache())
      MCP_Log(1, "MCP_ServerStart: Failed to build tool cache document handle.");
    g_host = host;
    std::lock_guard<std::mutex> lk(g_thread_mu);
    g_server_thread = PLT_ThreadStart([host] { return MCP_MainThread(host); }, 1048576);
    if (!g_server_thread) {
      MCP_Log(1, "FATAL: Failed to create main server thread. Win32 Error: " + std::to_string(PLT_GetLastError()));
      return 0;
    }
    g_server_thread_id = ++g_next_thread_id == 0 ? ++g_next_thread_id : g_next_thread_id;
    return g_server_thread_id;
  } catch (const std::exception&) {
    MCP_Log(1, "MCP_ServerStart: An unexpected error occurred. Code: 8");
    return 0;
  }
}

void MCP_ServerStop() {
  PLT_Thread t;
  {
    std::lock_guard<std::mutex> lk(g_thread_mu);
    if (!g_initialised || !g_server_thread) return;
    t = g_server_thread;
  }
  g_stop = 1;
  MCP_Log(2, "Initiating server stop...");
  MCP_RequestStop();
  PLT_SleepMs(250);
  t.Wait(5000);
  INT_ClearServerThreadHandle();
  MCP_Log(2, "Server thread has been stopped.");
}

void MCP_FinalizeAll() {
  if (!g_initialised) return;
  MCP_ServerStop();
  // Client threads blocked on their connections wake up and end; those still
  // inside a tool get a little time to finish.
  SRV_ConnCloseAll();
  const std::uint64_t end = PLT_TickMs() + kDetachedWaitMs;
  INT_ClientStopAll(static_cast<std::int64_t>(kDetachedWaitMs));
  while (g_detached > 0 && PLT_TickMs() < end) PLT_SleepMs(10);
  if (const std::int32_t left = MCP_DetachedThreadCount(); left > 0)
    MCP_Log(1, "MCP_FinalizeAll: " + std::to_string(left) + " threads still inside a request; the tables they use stay.");
  MCP_Log(2, "Finalizing all resources...");
  const MCP_GroupTable& g = MCP_Groups();
  MCP_Log(2, "Freeing all Memory resources...");
  // Tables that detached client threads and watchdogs may still use are
  // released by their owners only when that is safe; the core's own tables
  // (sessions, connections, locks) live until the process ends.
  run(g.release_tables);
  INT_ToolsListCacheStore({});
  MCP_Log(2, "Finalizing all CS resources...");
  // The lines no status window will show any more still reach the output.
  INT_DrainLogQueueToStdout();
  g_tables_prepared = false;
  g_initialised = 0;
}

std::int32_t MCP_Main() {
  // One heap for every thread: client threads spend their time waiting on
  // sockets, the per-thread caches already serve their small blocks, and
  // per-thread arenas kept each thread's slack for good. Measured with
  // 1,000,000 refused requests at 64 connections: RSS grew 20% with an arena
  // per thread, 7% with one, at the same speed.
  PLT_HeapLimitArenas(1);
  PLT_HeapKeepLargeBlocks(MCP_kHeapKeptBytes);
  PLT_HeapUseLargePages();
  PLT_Window host = PLT_WindowCreate();  // the placeholder host window
  MCP_PreInit();
  MCP_SetCloseRobotOnShutdown(0);
  MCP_Log(2, "VRK-MCP Server Pre-Init Complete. Starting Core Init...");
  std::int32_t exit_code = 0;
  if (!MCP_Init()) {
    MCP_Log(1, "Failed to initialize MCP subsystem.");
    exit_code = 1;
  } else {
    MCP_Log(2, "VRK-MCP Server Initialized Successfully.");
    MCP_Log(2, "Press Shutdown in GUI to shut down the Server.");
    if (!MCP_ServerStart(host)) {
      MCP_Log(1, "Failed to start MCP server.");
      exit_code = 1;
    } else {
      for (;;) {
        bool done = MCP_IsShutdownRequested() || MCP_GetServerState() == 255;
        PLT_SleepMs(200);
        if (done) break;
      }
      // A server that could not start is a failed run, not a clean one.
      if (MCP_GetServerState() == 255) exit_code = 1;
      MCP_Log(2, "Shutting down MCP server...");
    }
  }
  MCP_ServerStop();
  MCP_FinalizeAll();
  INT_DrainLogQueueToStdout();
  if (host != 0) PLT_WindowDestroy(host);
  return exit_code;
}
