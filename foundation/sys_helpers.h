// Process, window and system helpers: the error box and the debug console
// (both standard error here; there is no desktop), special folders by CSIDL
// number, and the process routines of the job watchdog and the memory upkeep.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Reports an error to the operator: "An Error happened:" + CR LF + text on
// standard error, and the same text as an error line of the log.
void X_ErrorBox(std::string_view text);

// Writes message + CR LF on the debug console (standard error) when the
// filter is empty or, ignoring case, occurs in the message. A message over
// 4096 characters is shortened to "[Len=" n "]" + its first 4086; the written
// text stops at the first NUL and after 4095 bytes. "$CON:CLOSE" closes the
// console instead of being written.
void X_DebugPrint(std::string_view message, std::string_view filter);

// The path of the special folder `csidl` (0 = the desktop) with one trailing
// backslash; a lone backslash when the number names no folder here.
std::string X_AC(std::int32_t csidl = 0);

// Window search callback: 0 (stop) when `window` is a visible top-level
// window of `process_id`, else 1. Without a desktop no window matches.
std::int32_t X_EnumWindowProc(std::uint32_t window, std::uint32_t process_id);
// The first visible top-level window of the process; 0 when none (always,
// without a desktop).
std::uint32_t X_FindProcessWindow(std::uint32_t process_id);

// Closes a process: asks its window to close and waits up to wait_ms
// (0 = 10000) for it to end, then ends it. 1 when the process ended (also
// when it ended by itself during the wait), 0 when it could not be ended.
std::int32_t X_CloseProcess(std::uint32_t process_id, std::uint32_t wait_ms);

// 1 when a process of that id runs (also one that denies us access), else 0;
// process id 0 gives 0.
std::int32_t X_ProcessAlive(std::uint32_t process_id);
