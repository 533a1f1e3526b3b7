// The log/status routine every module writes its outcomes with, and the
// time and pause hooks behind its stamps and the retry pauses.
#include <atomic>
#include <cstdio>

#include "ai/ai_module_internal.h"
#include "foundation/text_ascii.h"
#include "platform/codepage.h"

namespace {

std::atomic<AI_LocalTimeHook> g_local_time{nullptr};
std::atomic<AI_SleepHook> g_sleep{nullptr};

// "MM-DD-YYYY HH:MM:SS"
std::string Stamp() {
  const PLT_LocalTime t = AI_LocalTime();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d %02d:%02d:%02d", t.month % 100, t.day % 100, t.year % 10000,
                t.hour % 100, t.minute % 100, t.second % 100);
  return buf;
}

// Keeps the last `cap` lines of a log whose lines are joined by CR LF.
void KeepLastLines(std::string& log, std::int32_t cap) {
  if (cap <= 0) return;
  std::int32_t lines = 0;
  std::size_t at = log.size();
  // Walk back over cap separators; whatever lies before the last one found
  // is dropped.
  for (;;) {
    const std::size_t sep = at == 0 ? std::string::npos : log.rfind("\r\n", at - 1);
    if (sep == std::string::npos) return;
    if (++lines == cap) {
      log.erase(0, sep + 2);
      return;
    }
    at = sep;
  }
}

}  // namespace

void AI_SetTestHooks(AI_LocalTimeHook local_time, AI_SleepHook sleep) {
  g_local_time.store(local_time);
  g_sleep.store(sleep);
}

PLT_LocalTime AI_LocalTime() {
  const AI_LocalTimeHook hook = g_local_time.load();
  return hook ? hook() : PLT_GetLocalTime();
}

void AI_Sleep(std::uint64_t ms) {
  if (const AI_SleepHook hook = g_sleep.load()) {
    hook(ms);
    return;
  }
  // PLT_SleepMs takes 32 bits; the longest back-off fits, but a pause is
  // never cut short by a wrap.
  while (ms > 0) {
    const std::uint32_t step = ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(ms);
    PLT_SleepMs(step);
    ms -= step;
  }
}

void AI_LogStatus(const AI_Module& module, AI_Status& status, std::string_view routine, std::string_view text,
                  std::int32_t code) {
  status.code = code;
  std::string line = "[" + Stamp() + "] [" + std::string(module.prefix) + ":" + std::string(routine) + "]";
  if (code != 0) {
    line += " Error (" + std::to_string(code) + "): ";
    line += AI_HideKey(std::string(text), status.key);
  } else {
    line += ": OK.";
  }
  status.line = PLT_AnsiToUtf16(line);
  const std::string_view trimmed = module.log_untrimmed ? std::string_view(line) : TextTrimBlanks(line);
  if (status.log.empty()) {
    status.log.assign(trimmed);
  } else {
    status.log += "\r\n";
    status.log += trimmed;
  }
  KeepLastLines(status.log, module.line_cap);
  if (status.log.size() > AI_kLogMaxChars) status.log.erase(0, status.log.size() - AI_kLogKeepChars);
}

void AI_ResetStatus(AI_Status& status, bool clear_log) {
  status.code = 0;
  status.line.clear();
  if (clear_log) status.log.clear();
}
