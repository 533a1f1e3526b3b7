/*
 * Reads the local wall-clock time as a file-time count, the milliseconds elapsed since a tick
 * count, and whether a process still runs, each through the platform layer.
 */
#include "server/util/utl_clock.h"

#include <chrono>

#include "platform/clock.h"
#include "platform/process.h"

std::int64_t UTL_NowFileTime() {
  using namespace std::chrono;
  const PLT_LocalTime t = PLT_GetLocalTime();
  const sys_days date = year(t.year) / t.month / t.day;
  const sys_days origin = year(1601) / January / 1;
  const milliseconds since = date - origin + hours(t.hour) + minutes(t.minute) + seconds(t.second) +
                             milliseconds(t.msec);
  // The local date and time fields are counted from 1601 as they stand, with no zone shift; each
  // millisecond is 10000 units of 100 nanoseconds.
  return since.count() * 10000;
}

std::int32_t UTL_TicksSince(std::uint32_t start) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(PLT_TickMs()) - start);
}

std::int32_t UTL_IsProcessAlive(std::uint32_t pid, std::int32_t& exit_code) {
  if (!PLT_ProcessExitCode(pid, exit_code)) return 0;
  return exit_code == 259 ? 1 : 0;
}
