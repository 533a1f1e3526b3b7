/*
 * Writes error boxes and debug lines to the process console, with one process-wide lock ordering
 * every debug line. Long debug messages are cut and marked with their full length. A non-empty
 * filter drops any message that lacks it, compared case-insensitively in the ANSI code page. The
 * message "$CON:CLOSE" clears the open flag instead of being written.
 */
#include <mutex>
#include <string>

#include "foundation/log.h"
#include "foundation/sys_helpers.h"
#include "platform/codepage.h"
#include "platform/console.h"

namespace {

// Serialises every X_DebugPrint, as the console's own lock does.
std::mutex g_console_lock;
bool g_console_open = false;

constexpr std::size_t kMaxMessage = 4096;
constexpr std::size_t kKeptOfLong = 4086;
constexpr std::size_t kMaxWritten = 4095;

std::string ansi_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = PLT_AnsiToLower(c);
  return out;
}

}  // namespace

// Writes the text between a heading line and a line end to the console, then logs it at level 1
// with its own prefix.
void X_ErrorBox(std::string_view text) {
  std::string box = "VRK MCP Server: An Error happened:\r\n";
  box += text;
  box += "\r\n";
  PLT_ConsoleWrite(box);
  MCP_Log(1, "An Error happened: " + std::string(text));
}

void X_DebugPrint(std::string_view message, std::string_view filter) {
  std::lock_guard<std::mutex> hold(g_console_lock);
  std::string shortened;
  // Example: a 5000-byte message becomes "[Len=5000]" plus its first 4086 bytes, 4096 in all.
  if (message.size() > kMaxMessage) {
    shortened = "[Len=" + std::to_string(message.size()) + "]";
    shortened += message.substr(0, kKeptOfLong);
    message = shortened;
  }
  // The filter runs first, so "$CON:CLOSE" is dropped like any other line when it lacks the
  // filter.
  if (!filter.empty() && ansi_lower(message).find(ansi_lower(filter)) == std::string::npos) return;
  // Standard error is always there, so opening the console always works.
  g_console_open = true;
  if (message == "$CON:CLOSE") {
    g_console_open = false;
    return;
  }
  std::string out(message);
  out += "\r\n";
  std::string::size_type nul = out.find('\0');
  if (nul != std::string::npos) out.resize(nul);
  // A 4096-byte message plus CRLF is 4098 bytes and is cut to 4095, which drops the line end.
  if (out.size() > kMaxWritten) out.resize(kMaxWritten);
  PLT_ConsoleWrite(out);
}
