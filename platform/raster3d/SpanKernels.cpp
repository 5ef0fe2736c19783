/*
 * Picks the span kernel set. KernelsFor maps a level to its kernels, checking the processor at run
 * time for AVX2. DefaultSpanLevel finds the best available level once and lets QV_SPAN_LEVEL lower
 * it.
 */
#include "platform/raster3d/SpanKernels.h"

#include <cstdlib>
#include <cstring>

namespace plat {

const SpanKernels* KernelsFor(SpanLevel level)
{
    switch (level) {
    case SpanLevel::Plain: return nullptr;
    case SpanLevel::Sse2: return span_detail::Sse2Kernels();
    case SpanLevel::Avx2:
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init(); // in case this runs before the compiler's own start-up did
        if (__builtin_cpu_supports("avx2"))
            return span_detail::Avx2Kernels();
#endif
        // Also reached on non-x86 builds and when AVX2 is absent, so callers get null and must
        // fall back.
        return nullptr;
    }
    return nullptr;
}

SpanLevel DefaultSpanLevel()
{
    // Computed once, on the first call, as a function-local static; later changes to the
    // environment are ignored.
    static const SpanLevel level = [] {
        const char* asked = std::getenv("QV_SPAN_LEVEL");
        SpanLevel best = KernelsFor(SpanLevel::Avx2) ? SpanLevel::Avx2
            : KernelsFor(SpanLevel::Sse2)            ? SpanLevel::Sse2
                                                     : SpanLevel::Plain;
        if (asked && std::strcmp(asked, "plain") == 0)
            return SpanLevel::Plain;
        // Any other value, including "avx2", keeps the best level. "sse2" is honoured only when
        // some vector level exists: on an AVX2 machine it gives Sse2, and on a machine with
        // neither it stays Plain.
        if (asked && std::strcmp(asked, "sse2") == 0 && best != SpanLevel::Plain)
            return SpanLevel::Sse2;
        return best;
    }();
    return level;
}

} // namespace plat
