/*
 * Reads the monotonic clock for ticks and the real-time clock for calendar times. Seconds are
 * split into fields by the reentrant gmtime_r or localtime_r, and the milliseconds come from the
 * nanoseconds. Random bytes come from getrandom in a loop that retries interruptions and short
 * reads.
 */
#include "platform/clock.h"

#include <sys/random.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <thread>

std::uint64_t PLT_TickMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

PLT_LocalTime PLT_GetLocalTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return PLT_LocalTimeOf(ts.tv_sec, ts.tv_nsec);
}

PLT_LocalTime PLT_GetUtcTime() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t secs = ts.tv_sec;
  tm t{};
  gmtime_r(&secs, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
          static_cast<int>(ts.tv_nsec / 1000000), t.tm_wday};
}

PLT_LocalTime PLT_LocalTimeOf(std::int64_t seconds, std::int64_t nanoseconds) {
  time_t secs = static_cast<time_t>(seconds);
  tm t{};
  localtime_r(&secs, &t);
  // Month is shifted from 0-based to 1-based, and the nanoseconds are cut down to whole
  // milliseconds, so 999,999,999 ns gives msec 999.
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
          static_cast<int>(nanoseconds / 1000000), t.tm_wday};
}

double PLT_LocalSecondsOfDay() {
  PLT_LocalTime t = PLT_GetLocalTime();
  return t.hour * 3600.0 + t.minute * 60.0 + t.second + t.msec / 1000.0;
}

void PLT_RandomBytes(void* out, std::size_t n) {
  auto* p = static_cast<unsigned char*>(out);
  while (n > 0) {
    ssize_t got = getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Any other error ends the loop and leaves the rest of the buffer as it was.
      break;
    }
    p += got;
    n -= static_cast<std::size_t>(got);
  }
}

void PLT_SleepMs(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
