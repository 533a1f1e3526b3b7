// The server core's public names: the process life cycle, the flags that tie
// its threads together, the signal queue, the settings, and the logging
// switches.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/window.h"

// ---- Process life cycle ----
std::int32_t MCP_Main();
std::int32_t MCP_PreInit();
void INT_InitCriticalSections();
void INT_MCP_InitGlobalArrays();
// A blank path takes the program folder + "mcp_config.json".
std::int32_t MCP_Init(std::u16string_view config_path = {});
// A number naming the server thread, 0 on failure.
std::uint32_t MCP_ServerStart(PLT_Window host_window);
void MCP_ServerStop();
void MCP_FinalizeAll();
void MCP_SetCloseRobotOnShutdown(std::int32_t flag);
std::int32_t MCP_IsShutdownRequested();
// 255 failed, 1 ready, 0 neither.
std::int32_t MCP_GetServerState();
bool MCP_IsServerThreadAlive();
PLT_Window MCP_GetStatusWindowHandle();

// Flags and paths shared by the server's threads.
bool MCP_IsStopRequested();
void MCP_SetStopFlag(bool on);
void MCP_SetShutdownRequested();
std::int32_t MCP_GetCloseRobotFlag();
void MCP_SetServerReady(bool on);
void MCP_SetServerFailed(bool on);
PLT_Window MCP_GetHostWindow();
bool MCP_IsInitialised();
std::u16string MCP_GetConfigPath();
std::u16string MCP_GetConfigFolder();
std::u16string MCP_GetMemoryFolder();
void MCP_SetMemoryFolder(std::u16string folder);
void INT_ClearServerThreadHandle();

// Threads nobody waits for (client threads, the operator question's helper)
// count themselves in and out, so that the end of the process can wait for
// them, and leave without running the destructors of tables they still use.
void INT_DetachedThreadEnter();
void INT_DetachedThreadLeave();
std::int32_t MCP_DetachedThreadCount();

// The server's locks. Locks are never destroyed: detached client threads and
// watchdogs may still take one while the process ends.
enum class MCP_LockId { Session, SignalQueue, Job, CommandQueue, ToolList, Whitelist, ToolCache, Token };
std::recursive_mutex& MCP_Lock(MCP_LockId id);

// ---- Signal queue and operator confirmation ----
void INT_InitSignalQueue();
std::int32_t MCP_PostSignal(std::u16string_view name, std::u16string_view payload = {}, std::uint32_t event = 0);
void MCP_SetWindowVisible(std::int32_t show);
std::int32_t MCP_RequestStop();
std::int32_t MCP_RequestStatus(std::u16string& answer, std::int32_t timeout_ms, std::u16string_view payload);
std::int32_t MCP_RequestPermission(std::u16string_view payload, std::u16string& answer, std::int32_t timeout_ms);
void ProcessSignals();

// ---- Settings (from the configuration file) ----
std::int32_t MCP_GetPort();
bool MCP_GetLocalOnly();
std::int32_t MCP_GetSessionTimeoutSec();
std::int32_t MCP_GetWebSearchEnabled();

// ---- Logging switches and other entry paths ----
void MCP_SetHexDumpLogging(std::int32_t on);
std::int32_t MCP_GetHexDumpLogging();
void MCP_SetQueueMode(std::u16string_view mode);
std::u16string MCP_GetQueueMode();
std::u16string MCP_MemoryRecallPathKey(std::u16string_view text);
// 0 ready, 1 initialisation failed, 2 the socket library could not start.
std::int32_t MCP_InitWithNetwork(std::u16string_view config_path = {});
// Serves JSON-RPC messages, one per line, on the standard streams until the
// input ends.
void MCP_RunStdioServer();
// Its loop over given streams: each line that is not blank gets its reply
// and CR LF (a bare CR LF for a notification).
void INT_ServeStdioLines(std::istream& in, std::ostream& out);
