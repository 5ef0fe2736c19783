// The span kernels on AVX2: eight pixels a register. This unit alone is built for AVX2 and is
// only reached once the processor is known to have it.
#include "platform/raster3d/SpanKernels.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include <cstring>

namespace plat::span_avx2 {

// Byte and 16-bit operations work within each 128-bit half, so Lo8 holds pixels 0, 1, 4, 5 and
// Hi8 pixels 2, 3, 6, 7; Store16 and PackNatural put them back in pixel order.
struct V {
    using R = __m256i;
    static constexpr int N = 8;
    static R Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    static void Store(void* p, R v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    static R Set1(uint32_t v) { return _mm256_set1_epi32(int(v)); }
    static R And(R a, R b) { return _mm256_and_si256(a, b); }
    static R Or(R a, R b) { return _mm256_or_si256(a, b); }
    static R Xor(R a, R b) { return _mm256_xor_si256(a, b); }
    static R Lo8(R v) { return _mm256_unpacklo_epi8(v, _mm256_setzero_si256()); }
    static R Hi8(R v) { return _mm256_unpackhi_epi8(v, _mm256_setzero_si256()); }
    static R Pack16(R lo, R hi) { return _mm256_packus_epi16(lo, hi); }
    static R Add16(R a, R b) { return _mm256_add_epi16(a, b); }
    static R Sub16(R a, R b) { return _mm256_sub_epi16(a, b); }
    static R Mul16(R a, R b) { return _mm256_mullo_epi16(a, b); }
    static R MAdd16(R a, R b) { return _mm256_madd_epi16(a, b); }
    template <int S> static R Srl16(R v) { return _mm256_srli_epi16(v, S); }
    template <int S> static R Sll32(R v) { return _mm256_slli_epi32(v, S); }
    template <int S> static R Srl32(R v) { return _mm256_srli_epi32(v, S); }
    static R Add32(R a, R b) { return _mm256_add_epi32(a, b); }
    static R AddSat8(R a, R b) { return _mm256_adds_epu8(a, b); }
    // Copies each widened pixel's alpha (16-bit lane 3 of its four) into all four of its lanes.
    static R AlphaLanes(R v) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF); }
    static bool AllAlpha(R v, uint32_t alpha)
    {
        // Keeps only the alpha bytes; for example, alpha 0xFF000000 checks that all eight pixels
        // are opaque.
        const R a = _mm256_and_si256(v, _mm256_set1_epi32(int(0xFF000000u)));
        // The 32-bit byte mask is all ones, which is -1 as an int, only when every pixel's alpha
        // equals alpha.
        return _mm256_movemask_epi8(_mm256_cmpeq_epi32(a, _mm256_set1_epi32(int(alpha)))) == -1;
    }
    static R Gather(const uint8_t* row, const int32_t* cols)
    {
        // Reads the 32-bit words at row + cols[i] * 4 for eight columns in one gather, so every
        // column must lie inside the row.
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), Load(cols), 4);
    }
    static R Dup32Lo(R v) { return _mm256_unpacklo_epi32(v, v); }
    static R Dup32Hi(R v) { return _mm256_unpackhi_epi32(v, v); }
    static R Widen16Lo(R lo, R hi) { return _mm256_unpacklo_epi16(lo, hi); }
    static R Widen16Hi(R lo, R hi) { return _mm256_unpackhi_epi16(lo, hi); }
    static R PackS32(R a, R b) { return _mm256_packs_epi32(a, b); }
    static R LoadU16(const uint8_t* p)
    {
        // Zero-extends eight 16-bit texels to 32 bits; this conversion crosses the 128-bit halves,
        // so the result is in pixel order.
        return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static void Store16(uint16_t* p, R lo, R hi)
    {
        // Selector 0x20 joins the low halves of lo and hi (pixels 0, 1, then 2, 3), and 0x31 joins
        // the high halves (pixels 4, 5, then 6, 7), undoing the split described above.
        Store(p, _mm256_permute2x128_si256(lo, hi, 0x20));
        Store(p + 16, _mm256_permute2x128_si256(lo, hi, 0x31));
    }
    // When a holds pixels 0 to 3 and b holds pixels 4 to 7, in order, packus leaves them as 0, 1,
    // 4, 5, 2, 3, 6, 7 by 128-bit half. Selector 0xD8 swaps the middle two 64-bit blocks, giving 0
    // to 7.
    static R PackNatural(R a, R b) { return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8); }
    // A 16-bit register holds four pixels, two a half: the first of each half widens low, the
    // second high.
    template <int H> static void SpreadPairs(R w, R& even, R& odd)
    {
        // In even, word 4H of w fills the low half and word 4H + 2 fills the high half; odd takes
        // words 4H + 1 and 4H + 3. For example, H = 1 takes words 4 and 6, then 5 and 7.
        even = _mm256_permutevar8x32_epi32(
            w, _mm256_setr_epi32(4 * H, 4 * H, 4 * H, 4 * H, 4 * H + 2, 4 * H + 2, 4 * H + 2, 4 * H + 2));
        odd = _mm256_permutevar8x32_epi32(
            w,
            _mm256_setr_epi32(4 * H + 1, 4 * H + 1, 4 * H + 1, 4 * H + 1, 4 * H + 3, 4 * H + 3, 4 * H + 3, 4 * H + 3));
    }
    using D = __m256d;
    static constexpr int ND = 4;
    static D LoadD(const double* p) { return _mm256_loadu_pd(p); }
    static D SetD(double v) { return _mm256_set1_pd(v); }
    static D AddD(D a, D b) { return _mm256_add_pd(a, b); }
    static D SubD(D a, D b) { return _mm256_sub_pd(a, b); }
    static D MulD(D a, D b) { return _mm256_mul_pd(a, b); }
    static D MinD(D a, D b) { return _mm256_min_pd(a, b); }
    static D MaxD(D a, D b) { return _mm256_max_pd(a, b); }
    static D AndD(D a, D b) { return _mm256_and_pd(a, b); }
    static D GreaterD(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    // Truncates toward zero through 32-bit integers; lanes outside the int32 range come back as
    // -2147483648.
    static D Trunc(D v) { return _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(v)); }
    // Rounds each double to the nearest float and back, so later arithmetic sees float precision.
    static D RoundToFloat(D v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
    static void StoreInts(int32_t* p, D v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_cvttpd_epi32(v)); }
    static void StoreWeights(uint32_t* p, D v)
    {
        const __m128i w = _mm256_cvttpd_epi32(v);
        // Each truncated weight w is stored as w | w << 16, the same weight in both 16-bit halves,
        // as filterCols' w32 expects; for example, 64 becomes 0x00400040.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(w, _mm_slli_epi32(w, 16)));
    }
};

#include "platform/raster3d/SpanKernels.inl"

} // namespace plat::span_avx2

namespace plat::span_detail {
const SpanKernels* Avx2Kernels()
{
    return &span_avx2::kKernels;
}
} // namespace plat::span_detail

#else

namespace plat::span_detail {
// A build without AVX2 code makes KernelsFor(Avx2) yield null, even on an AVX2 processor.
const SpanKernels* Avx2Kernels()
{
    return nullptr;
}
} // namespace plat::span_detail

#endif
