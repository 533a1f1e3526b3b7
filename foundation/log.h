// The logging core. Every part of the server reports through MCP_Log: the
// line is filtered by the configured log level, stamped with the time of day
// and a level tag, appended to the log file when file logging is on, and
// queued for the status window, which takes all waiting lines on each tick.
//
// A log line is "[" hh:mm:ss.mmm "] " + tag + text; the tags are "[ERROR] ",
// "[INFO]  ", "[DEBUG] " and "[WARN]  " for levels 1 to 4, so the text
// always begins at the 24th character. Level 4 is never written, since the
// configured level stays in 0..3.
//
// All state is process-wide; MCP_Log may be called from any thread, also
// while the caller holds one of its own locks (the queue lock is innermost).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Writes one log line; `text` is in the ANSI code page.
void MCP_Log(std::int32_t level, std::string_view text);

// Clamps to 0..3, stores it, then logs "Log level set to " + the level with
// a leading blank at level 2 (so it shows only when the new level allows).
void MCP_SetLogLevel(std::int32_t level);
// The configured log level (0 nothing, 1 errors, 2 and information, 3 and
// debug); callers read it to skip building lines that would not be written.
std::int32_t MCP_GetLogLevel();
// Stores a level without logging (the configuration step and the status
// window's level buttons); kept in 0..3.
void MCP_StoreLogLevel(std::int32_t level);

// The console-logging switch. It selects no output of its own: the status
// window already shows (and echoes) every queued line.
void MCP_SetConsoleLog(std::int32_t on);
std::int32_t MCP_GetConsoleLog();

// File logging: on with the given path (blanks trimmed; a blank path writes
// no file), or, without a path, the configuration folder + "mcp_server.txt";
// off empties the path. Logs "File logging enabled. Path: " + path at level 3
// when switched on with a path. Off until called.
void MCP_SetFileLogging(std::int32_t on, std::optional<std::string_view> path = std::nullopt);
// The configuration file's folder, which the server sets once it knows it
// (a trailing backslash is added when missing); empty until then.
void MCP_SetLogConfigFolder(std::string_view folder);
// The file-logging switch (1 on) and the log file path.
std::int32_t MCP_GetFileLogging();
std::string MCP_GetLogFilePath();

// Takes every queued line, oldest first, and empties the queue (the status
// window's timer). A second take right after finds nothing.
std::vector<std::u16string> MCP_TakeLogLines();
// Drops what is left in the queue (the final clean-up at exit).
void MCP_DiscardLogLines();

// The local time of day as "hh:mm:ss.mmm" (24-hour clock).
std::string INT_LogTimestamp();
// The stamp of a given time of day in milliseconds since midnight; the
// milliseconds come from a single-precision count of seconds, so they may
// lag the true value by a few milliseconds late in the day.
std::string INT_LogTimestampOf(std::int32_t ms_of_day);

// Appends the bytes of `text` to the file at `path` (ANSI code page, virtual
// drive), creating it when missing. 1 when appended; 0 on failure, which is
// also reported on the debug console with the error code and the start of
// the data.
std::int32_t AppendToFile(std::string_view path, std::string_view text);
