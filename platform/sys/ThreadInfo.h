#pragma once
// The calling thread as the system sees it.
#include <cstdint>

namespace plat {

// The system's number of the calling thread (crash reports name threads by it).
uint64_t CurrentThreadId();
// Gives the calling thread a smaller share of the processor than the others; a worker that
// should not starve the main thread calls it. Failures are ignored: it is a hint.
void LowerCurrentThreadPriority();

} // namespace plat
