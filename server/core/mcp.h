// The server core's life cycle: pre-initialisation, the one-time
// initialisation, the start and stop of the server thread, the final release,
// and the flags, paths and locks that tie the server's threads together.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/window.h"

// ---- Process life cycle ----
std::int32_t MCP_Main();
std::int32_t MCP_PreInit();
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
