// Time and randomness stand-ins: the tick counter (elapsed time, never the
// time of day), the local time of day, and random bytes for GUIDs, session
// ids and tokens.
#pragma once

#include <cstddef>
#include <cstdint>

// Milliseconds of a monotonic clock; only differences mean anything.
std::uint64_t PLT_TickMs();

struct PLT_LocalTime {
  int year, month, day;           // 1-based month and day
  int hour, minute, second, msec;  // 24-hour clock
  int day_of_week;                 // 0 = Sunday
};

// The local time now.
PLT_LocalTime PLT_GetLocalTime();

// The UTC time now, in the same fields (HTTP dates and other wire texts).
PLT_LocalTime PLT_GetUtcTime();

// The local time of a moment given as seconds and nanoseconds since 1970 (UTC).
PLT_LocalTime PLT_LocalTimeOf(std::int64_t seconds, std::int64_t nanoseconds);

// Seconds since local midnight, with milliseconds as the fraction.
double PLT_LocalSecondsOfDay();

// Fills the buffer from the system's random source (blocking until it is
// seeded); never fails short of a broken kernel.
void PLT_RandomBytes(void* out, std::size_t n);

// Pauses the calling thread.
void PLT_SleepMs(std::uint32_t ms);
