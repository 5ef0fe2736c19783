#pragma once
#include <cstdint>

namespace plat {

// Milliseconds since an arbitrary start, from CLOCK_MONOTONIC; wraps like GetTickCount, so
// compare two readings by their unsigned difference.
uint32_t TickMs();

// Nanoseconds from CLOCK_MONOTONIC, for timers that need more than milliseconds.
uint64_t MonotonicNs();

void SleepMs(uint32_t ms);

} // namespace plat
