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
    return uint32_t(MonotonicNs() / 1000000ull);
}

void SleepMs(uint32_t ms)
{
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0) {
    }
}

} // namespace plat
