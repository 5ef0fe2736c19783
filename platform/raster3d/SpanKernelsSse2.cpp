// The span kernels on SSE2: four pixels a register.
#include "platform/raster3d/SpanKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstring>

namespace plat::span_sse2 {

// The SSE2 forms of the operations the shared kernels use, with four 32-bit pixels a register.
// With a single 128-bit half, byte and 16-bit widening keeps pixel order: Lo8 gives pixels 0 and
// 1, Hi8 pixels 2 and 3.
struct V {
    using R = __m128i;
    static constexpr int N = 4;
    static R Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static void Store(void* p, R v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    static R Set1(uint32_t v) { return _mm_set1_epi32(int(v)); }
    static R And(R a, R b) { return _mm_and_si128(a, b); }
    static R Or(R a, R b) { return _mm_or_si128(a, b); }
    static R Xor(R a, R b) { return _mm_xor_si128(a, b); }
    static R Lo8(R v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
    static R Hi8(R v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
    static R Pack16(R lo, R hi) { return _mm_packus_epi16(lo, hi); }
    static R Add16(R a, R b) { return _mm_add_epi16(a, b); }
    static R Sub16(R a, R b) { return _mm_sub_epi16(a, b); }
    static R Mul16(R a, R b) { return _mm_mullo_epi16(a, b); }
    static R MAdd16(R a, R b) { return _mm_madd_epi16(a, b); }
    template <int S> static R Srl16(R v) { return _mm_srli_epi16(v, S); }
    template <int S> static R Sll32(R v) { return _mm_slli_epi32(v, S); }
    template <int S> static R Srl32(R v) { return _mm_srli_epi32(v, S); }
    static R Add32(R a, R b) { return _mm_add_epi32(a, b); }
    static R AddSat8(R a, R b) { return _mm_adds_epu8(a, b); }
    static R AlphaLanes(R v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); }
    static bool AllAlpha(R v, uint32_t alpha)
    {
        const R a = _mm_and_si128(v, _mm_set1_epi32(int(0xFF000000u)));
        // All 16 byte-mask bits set (0xFFFF) means every one of the four pixels has that alpha.
        return _mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_set1_epi32(int(alpha)))) == 0xFFFF;
    }
    static R Gather(const uint8_t* row, const int32_t* cols)
    {
        // SSE2 has no gather, so the four words at row + cols[i] * 4 are copied one by one; memcpy
        // allows unaligned rows.
        uint32_t t[N];
        for (int i = 0; i < N; ++i)
            std::memcpy(&t[i], row + size_t(cols[i]) * 4, 4);
        return Load(t);
    }
    static R Dup32Lo(R v) { return _mm_unpacklo_epi32(v, v); }
    static R Dup32Hi(R v) { return _mm_unpackhi_epi32(v, v); }
    static R Widen16Lo(R lo, R hi) { return _mm_unpacklo_epi16(lo, hi); }
    static R Widen16Hi(R lo, R hi) { return _mm_unpackhi_epi16(lo, hi); }
    static R PackS32(R a, R b) { return _mm_packs_epi32(a, b); }
    static R LoadU16(const uint8_t* p)
    {
        // Loads four 16-bit texels (8 bytes) and zero-extends each to 32 bits.
        return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    }
    static void Store16(uint16_t* p, R lo, R hi)
    {
        // The pixels are already in order: lo holds pixels 0 and 1, and hi holds 2 and 3, eight
        // 16-bit channels each.
        Store(p, lo);
        Store(p + 8, hi);
    }
    // No cross-half reorder is needed with a single 128-bit half.
    static R PackNatural(R a, R b) { return _mm_packus_epi16(a, b); }
    // A 16-bit register holds two pixels: pixel 2H's lanes widen low, pixel 2H + 1's high.
    template <int H> static void SpreadPairs(R w, R& even, R& odd)
    {
        // For H = 0, shuffle 0x00 broadcasts word 0 and 0x55 broadcasts word 1; for H = 1, 0xAA
        // and 0xFF broadcast words 2 and 3.
        even = _mm_shuffle_epi32(w, H == 0 ? 0x00 : 0xAA);
        odd = _mm_shuffle_epi32(w, H == 0 ? 0x55 : 0xFF);
    }
    using D = __m128d;
    // Two doubles a register, against four on AVX2.
    static constexpr int ND = 2;
    static D LoadD(const double* p) { return _mm_loadu_pd(p); }
    static D SetD(double v) { return _mm_set1_pd(v); }
    static D AddD(D a, D b) { return _mm_add_pd(a, b); }
    static D SubD(D a, D b) { return _mm_sub_pd(a, b); }
    static D MulD(D a, D b) { return _mm_mul_pd(a, b); }
    static D MinD(D a, D b) { return _mm_min_pd(a, b); }
    static D MaxD(D a, D b) { return _mm_max_pd(a, b); }
    static D AndD(D a, D b) { return _mm_and_pd(a, b); }
    static D GreaterD(D a, D b) { return _mm_cmpgt_pd(a, b); }
    // Lanes outside the int32 range truncate to -2147483648, as on AVX2.
    static D Trunc(D v) { return _mm_cvtepi32_pd(_mm_cvttpd_epi32(v)); }
    static D RoundToFloat(D v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }
    // Writes only the two int32 results (8 bytes); the upper two lanes of the conversion are zero
    // and are not stored.
    static void StoreInts(int32_t* p, D v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_cvttpd_epi32(v)); }
    static void StoreWeights(uint32_t* p, D v)
    {
        const __m128i w = _mm_cvttpd_epi32(v);
        // Stores w | w << 16 for each weight, as on AVX2, but only two weights (8 bytes).
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_or_si128(w, _mm_slli_epi32(w, 16)));
    }
};

#include "platform/raster3d/SpanKernels.inl"

} // namespace plat::span_sse2

namespace plat::span_detail {
const SpanKernels* Sse2Kernels()
{
    return &span_sse2::kKernels;
}
} // namespace plat::span_detail

#else

namespace plat::span_detail {
const SpanKernels* Sse2Kernels()
{
    // A build without SSE2 code returns null here, so KernelsFor(Sse2) reports no kernels.
    return nullptr;
}
} // namespace plat::span_detail

#endif
