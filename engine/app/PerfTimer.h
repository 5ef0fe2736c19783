#pragma once
// A millisecond stopwatch on the monotonic clock, and the time-stamp counter's rate.
#include <cstdint>

namespace Kivo {

class PerfTimer {
public:
    void Start();
    void Stop();
    // Milliseconds between Start and Stop (or now, while running).
    double GetDuration();
    void UpdateDuration();

private:
    int64_t mStart = 0;
    double mElapsed = 0.0;
    bool mRunning = false;
};

// The stopwatch of the frames-per-second overlay.
extern PerfTimer gFPSTimer;

// The monotonic clock in its own ticks, and how many of them make a second.
int64_t QueryPerformanceCounter();
int64_t QueryPerformanceFrequency();
// The processor's time-stamp counter (the monotonic clock in nanoseconds where there is none).
uint64_t ReadTimeStampCounter();
// Time-stamp ticks per second, measured against the monotonic clock over 10 ms; 0 without one.
int64_t CalibrateCpuFrequency();
// The measured rate, measured on first use; at least 1.
int64_t GetCpuFrequency();

} // namespace Kivo
