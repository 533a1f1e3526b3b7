#include "foundation/log.h"

#include <atomic>
#include <deque>
#include <mutex>

#include "foundation/sys_helpers.h"
#include "foundation/text_ascii.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/file.h"

namespace {

std::atomic<std::int32_t> g_level{2};
std::atomic<std::int32_t> g_console_log{1};
std::atomic<std::int32_t> g_file_logging{0};

// The path and the configuration folder change rarely (configuration,
// status window) but are read for every line; a short lock keeps the text
// whole.
std::mutex g_path_lock;
std::string g_file_path;
std::string g_config_folder;

// The queue lock is innermost: nothing else is taken while it is held.
// Lines wait here until the status window takes them; when it falls behind,
// the oldest lines go, so that logging never holds more than these bounds.
constexpr std::size_t kMaxQueuedLines = 10000;
constexpr std::size_t kMaxQueuedUnits = 8u << 20;  // UTF-16 units, 16 MiB
std::mutex g_queue_lock;
std::deque<std::u16string> g_queue;
std::size_t g_queued_units = 0;
std::int64_t g_dropped = 0;

constexpr std::string_view kTags[] = {"[ERROR] ", "[INFO]  ", "[DEBUG] ", "[WARN]  "};

std::int32_t clamp_level(std::int32_t level) { return level < 0 ? 0 : level > 3 ? 3 : level; }

// Request bytes reach log lines: control characters are written as "\xHH"
// so that they can neither steer the operator's terminal nor start a line
// of their own. A tab and the CR LF pair of the server's own texts stay.
void AppendEscaped(std::string& line, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    bool control = c < 0x20 || c == 0x7F;
    if (c == '\t') control = false;
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      line += "\r\n";
      ++i;
      continue;
    }
    if (!control) {
      line += static_cast<char>(c);
      continue;
    }
    line += "\\x";
    line += kHex[c >> 4];
    line += kHex[c & 15];
  }
}

void append_2(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + v / 10 % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

}  // namespace

void MCP_Log(std::int32_t level, std::string_view text) {
  if (g_level.load(std::memory_order_relaxed) < level) return;
  if (level < 1 || level > 4) return;
  std::string line;
  line.reserve(23 + text.size() + 2);
  line += '[';
  line += INT_LogTimestamp();
  line += "] ";
  line += kTags[level - 1];
  AppendEscaped(line, text);

  if (g_file_logging.load(std::memory_order_relaxed) == 1) {
    std::string path = MCP_GetLogFilePath();
    if (!path.empty() && !AppendToFile(path, line + "\r\n")) {
      std::string msg = line.substr(0, 23);
      msg += "MCP_Log: FAILED to append to log file. Message: ";
      msg += line.substr(23);
      X_DebugPrint(msg, "");
    }
  }

  std::u16string wide = PLT_AnsiToUtf16(line);
  std::lock_guard<std::mutex> hold(g_queue_lock);
  g_queued_units += wide.size();
  g_queue.push_back(std::move(wide));
  while (g_queue.size() > 1 && (g_queue.size() > kMaxQueuedLines || g_queued_units > kMaxQueuedUnits)) {
    g_queued_units -= g_queue.front().size();
    g_queue.pop_front();
    ++g_dropped;
  }
}

void MCP_SetLogLevel(std::int32_t level) {
  level = clamp_level(level);
  g_level.store(level);
  MCP_Log(2, "Log level set to  " + std::to_string(level));
}

std::int32_t MCP_GetLogLevel() { return g_level.load(std::memory_order_relaxed); }

void MCP_StoreLogLevel(std::int32_t level) { g_level.store(clamp_level(level)); }

void MCP_SetConsoleLog(std::int32_t on) {
  if (on) {
    g_console_log.store(1);
    MCP_Log(2, "Console logging enabled.");
  } else {
    MCP_Log(2, "Console logging disabled.");
    g_console_log.store(0);
  }
}

std::int32_t MCP_GetConsoleLog() { return g_console_log.load(); }

void MCP_SetFileLogging(std::int32_t on, std::optional<std::string_view> path) {
  std::string chosen;
  if (on) {
    if (path) {
      chosen = TextTrimBlanks(*path);
    } else {
      std::lock_guard<std::mutex> hold(g_path_lock);
      if (!g_config_folder.empty()) chosen = g_config_folder + "mcp_server.txt";
    }
  }
  {
    std::lock_guard<std::mutex> hold(g_path_lock);
    g_file_path = chosen;
  }
  g_file_logging.store(on ? 1 : 0);
  if (on && !chosen.empty()) MCP_Log(3, "File logging enabled. Path: " + chosen);
}

void MCP_SetLogConfigFolder(std::string_view folder) {
  std::lock_guard<std::mutex> hold(g_path_lock);
  g_config_folder = folder;
  if (!g_config_folder.empty() && g_config_folder.back() != '\\') g_config_folder += '\\';
}

std::int32_t MCP_GetFileLogging() { return g_file_logging.load(); }

std::string MCP_GetLogFilePath() {
  std::lock_guard<std::mutex> hold(g_path_lock);
  return g_file_path;
}

std::vector<std::u16string> MCP_TakeLogLines() {
  std::vector<std::u16string> taken;
  std::lock_guard<std::mutex> hold(g_queue_lock);
  taken.reserve(g_queue.size() + 1);
  if (g_dropped > 0) {
    // One line in place of all that were dropped.
    std::string note = "[" + INT_LogTimestamp() + "] " + std::string(kTags[3]) + std::to_string(g_dropped) +
                       " log lines dropped: the log queue holds at most " + std::to_string(kMaxQueuedLines) +
                       " lines.";
    taken.push_back(PLT_AnsiToUtf16(note));
    g_dropped = 0;
  }
  for (std::u16string& line : g_queue) taken.push_back(std::move(line));
  g_queue.clear();
  g_queued_units = 0;
  return taken;
}

void MCP_DiscardLogLines() {
  std::vector<std::u16string> dropped = MCP_TakeLogLines();
}

std::string INT_LogTimestamp() {
  PLT_LocalTime now = PLT_GetLocalTime();
  return INT_LogTimestampOf(((now.hour * 60 + now.minute) * 60 + now.second) * 1000 + now.msec);
}

std::string INT_LogTimestampOf(std::int32_t ms_of_day) {
  // Single precision on purpose: the stamp's milliseconds have always come
  // from a float count of seconds.
  float t = static_cast<float>(ms_of_day) / 1000.0f;
  int h = static_cast<int>(t / 3600.0f);
  t -= 3600.0f * static_cast<float>(h);
  int m = static_cast<int>(t / 60.0f);
  t -= 60.0f * static_cast<float>(m);
  int s = static_cast<int>(t);
  int ms = static_cast<int>(1000.0f * (t - static_cast<float>(s)));
  if (ms >= 1000) ms = 999;
  if (ms < 0) ms = 0;
  std::string out;
  out.reserve(12);
  append_2(out, h % 24);
  out += ':';
  append_2(out, m);
  out += ':';
  append_2(out, s);
  out += '.';
  out.push_back(static_cast<char>('0' + ms / 100));
  append_2(out, ms % 100);
  return out;
}

std::int32_t AppendToFile(std::string_view path, std::string_view text) {
  PLT_File file;
  // One appending write per line keeps lines of different threads whole.
  std::uint32_t err = file.Open(PLT_AnsiToUtf16(path), PLT_kOpenWrite | PLT_kOpenCreate | PLT_kOpenAppend);
  if (err == 0) err = file.Write(text.data(), text.size());
  if (err == 0) return 1;
  std::string msg = "AppendToFile: FAILED to append data to logfile: ";
  msg += path;
  msg += "\r\nError Code: ";
  msg += std::to_string(err);
  msg += "\r\nData: ";
  msg += text.substr(0, 100);
  X_DebugPrint(msg, "");
  return 0;
}
