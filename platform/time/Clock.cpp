/*
 * Thin wrappers over POSIX clocks: monotonic time in nanoseconds or truncated milliseconds,
 * sleeping that survives signals, and calendar fields through the reentrant conversions.
 */
#include "platform/time/Clock.h"

#include <time.h>

namespace plat {

uint64_t MonotonicNs()
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

uint32_t TickMs()
{
    // Truncation to 32 bits makes the value wrap about every 49.7 days.
    return uint32_t(MonotonicNs() / 1000000ull);
}

void SleepMs(uint32_t ms)
{
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    // When interrupted, nanosleep stores the remaining time back into ts, so each retry sleeps
    // only what is left.
    while (::nanosleep(&ts, &ts) != 0) { }
}

LocalTime LocalTimeNow()
{
    time_t now = ::time(nullptr);
    tm parts;
    LocalTime t;
    // If conversion fails, the LocalTime defaults are returned.
    if (::localtime_r(&now, &parts)) {
        t.year = parts.tm_year + 1900;
        t.month = parts.tm_mon + 1;
        t.day = parts.tm_mday;
        t.hour = parts.tm_hour;
        t.minute = parts.tm_min;
        t.second = parts.tm_sec;
    }
    return t;
}

std::string LocalTimeText()
{
    time_t now = ::time(nullptr);
    tm parts;
    // asctime_r needs at least 26 bytes; the text stays empty when localtime_r fails.
    char text[64] = "";
    if (::localtime_r(&now, &parts))
        ::asctime_r(&parts, text);
    return text;
}

int UtcYearOf(int64_t secondsSince1970)
{
    time_t t = time_t(secondsSince1970);
    tm parts;
    return ::gmtime_r(&t, &parts) ? parts.tm_year + 1900 : 1970;
}

} // namespace plat
