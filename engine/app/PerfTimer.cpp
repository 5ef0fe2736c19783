/*
 * Uses the monotonic clock in nanoseconds as the stopwatch's time base and the time-stamp counter
 * for profiling, and measures the counter's rate against the clock once.
 */
#include "engine/app/PerfTimer.h"

#include "platform/time/Clock.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace Kivo {

PerfTimer gFPSTimer;

int64_t QueryPerformanceCounter()
{
    return int64_t(plat::MonotonicNs());
}

int64_t QueryPerformanceFrequency()
{
    return 1000000000;
}

uint64_t ReadTimeStampCounter()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return uint64_t(QueryPerformanceCounter());
#endif
}

void PerfTimer::Start()
{
    mRunning = true;
    mStart = QueryPerformanceCounter();
}

void PerfTimer::Stop()
{
    if (mRunning) {
        UpdateDuration();
        mRunning = false;
    }
}

double PerfTimer::GetDuration()
{
    if (mRunning)
        UpdateDuration();
    return mElapsed;
}

void PerfTimer::UpdateDuration()
{
    // Ticks times 1000 over ticks per second gives milliseconds: 2,500,000 ns is 2.5 ms.
    int64_t ticks = (QueryPerformanceCounter() - mStart) * 1000;
    mElapsed = double(ticks) / double(QueryPerformanceFrequency());
}

int64_t CalibrateCpuFrequency()
{
    int64_t frequency = QueryPerformanceFrequency();
    if (frequency <= 0)
        return 0;
    int64_t target = QueryPerformanceCounter() + frequency / 100;
    uint64_t t0 = ReadTimeStampCounter();
    while (QueryPerformanceCounter() < target) { }
    // The wait lasts a hundredth of a second, so the count times 100 is per second: 30,000,000
    // ticks give 3,000,000,000.
    return int64_t(ReadTimeStampCounter() - t0) * 100;
}

namespace {
int64_t gCpuFrequency = 0;
}

int64_t GetCpuFrequency()
{
    if (gCpuFrequency > 0)
        return gCpuFrequency;
    int64_t f = CalibrateCpuFrequency();
    // A failed calibration is stored as 1, so callers dividing by the rate never divide by zero.
    gCpuFrequency = f > 0 ? f : 1;
    return gCpuFrequency;
}

} // namespace Kivo
