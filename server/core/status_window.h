// The status window as a model on the server thread: the log view's text
// with its trimming rules, the status bar text, the buttons as commands and
// the minimised state. Its messages come from the server thread's event loop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/event_loop.h"
#include "platform/window.h"

// Window messages of the server thread.
constexpr std::uint32_t INT_kWmSocketNotify = PLT_WM_USER + 100;  // 1124
constexpr std::uint32_t INT_kWmAppCleanup = PLT_WM_USER + 101;    // 1125

// Command ids of the status window's controls.
enum : std::int32_t {
  INT_kIdMinimize = 1001,
  INT_kIdLogNone = 1002,
  INT_kIdLogErrors = 1003,
  INT_kIdLogInfo = 1004,
  INT_kIdLogDebug = 1005,
  INT_kIdShutdown = 1006,
  INT_kIdStatusBar = 1007,
};

// ---- Server thread only ----
// The event loop of the server thread while it runs (null otherwise).
void INT_AttachEventLoop(PLT_EventLoop* loop);
PLT_Window INT_CreateWindow();
void INT_DestroyStatusWindow();
std::int32_t INT_OnWindowDestroy();
std::int32_t INT_OnWindowSize(PLT_Window w, std::int64_t lparam);
std::int32_t INT_OnWindowClose();
std::int32_t INT_OnCommand(std::uint64_t wparam);
void INT_RestoreStatusWindow();
void INT_MinimizeStatusWindow();
void INT_FlushLogQueue();
void INT_AppendToLogView(std::u16string_view text);
// A modal question on the server thread: the operator is asked on a helper
// thread while this thread goes on dispatching its messages (timer, accepts,
// signals). Returns the button id (PLT_kIdYes, ...).
std::int32_t INT_ModalQuestion(std::u16string_view caption, std::u16string_view text, bool offers_cancel,
                               bool warning);

// ---- Any thread ----
PLT_Window MCP_GetStatusWindowHandle();
bool INT_StatusWindowExists();
// Posts a message to the status window; false when it does not exist.
bool INT_PostToStatusWindow(std::uint32_t msg, std::uint64_t wparam = 0, std::int64_t lparam = 0);
// Wakes the server thread so it handles queued signals now.
void INT_WakeServerThread();
// Presses a button of the status window (a command id above).
bool MCP_PressStatusButton(std::int32_t id);
std::u16string INT_GetLogViewText();
std::u16string INT_GetStatusBarText();
bool INT_IsStatusWindowMinimized();
// Writes the log lines still queued to standard output (after the status
// window is gone, so the last lines are not lost).
void INT_DrainLogQueueToStdout();
// Whether new log-view lines also go to standard output (on by default).
void INT_SetLogViewEcho(bool on);
// Resets the log view's text and batch key (tests).
void INT_ResetLogView();
