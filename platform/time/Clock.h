#pragma once
#include <cstdint>
#include <string>

namespace plat {

// Milliseconds since an arbitrary start, from CLOCK_MONOTONIC; wraps like GetTickCount, so
// compare two readings by their unsigned difference.
uint32_t TickMs();

// Nanoseconds from CLOCK_MONOTONIC, for timers that need more than milliseconds.
uint64_t MonotonicNs();

void SleepMs(uint32_t ms);
// The wall clock in the user's time zone.
struct LocalTime {
    int year = 1970, month = 1, day = 1; // month 1..12
    int hour = 0, minute = 0, second = 0;
};
LocalTime LocalTimeNow();
// The same as C's asctime writes it: "Wed Jun 30 21:49:08 1993\n"; empty when unknown.
std::string LocalTimeText();
// The calendar year (UTC) of a time in seconds since 1970; 1970 when it cannot be told.
int UtcYearOf(int64_t secondsSince1970);

} // namespace plat
