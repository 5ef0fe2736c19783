/*
 * Per-row kernels over 32-bit ARGB pixels: saturating adds with or without the source alpha as a
 * scale, source-over blends onto an opaque or any destination, and the blended output row of a
 * stretch. Each public kernel runs its AVX2 version first when that is compiled in (x86 builds),
 * the processor has AVX2 and AllowAvx2 has not turned it off. Every vector version returns how
 * many pixels it handled; the SSE2 loop continues from there in groups of four, and a scalar loop
 * finishes the tail. The vector loops widen pixels to four 16-bit lanes, blue lowest and alpha
 * highest.
 */
#include "engine/graphics/BlitKernels.h"

#include "engine/graphics/PixelMath.h"

#include <algorithm>
#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
#define QV_HAVE_AVX2_KERNELS 1
#include <immintrin.h>

// The same kernels eight pixels at a time; chosen at run time on processors that have AVX2.
namespace {

// In each pixel's four 16-bit lanes, selector 0xFF copies lane 3, the alpha, into all four.
__attribute__((target("avx2"))) inline __m256i BroadcastAlpha8(__m256i px16)
{
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(px16, 0xFF), 0xFF);
}

// x / 255 for 0 <= x <= 65025 in 32-bit lanes.
__attribute__((target("avx2"))) inline __m256i Div255x(__m256i x)
{
    // Adds x / 256 and 1 before the final shift: 255 gives 1, 254 gives 0, 65025 gives 255.
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(x, _mm256_set1_epi32(1)), _mm256_srli_epi32(x, 8)), 8);
}

__attribute__((target("avx2"))) inline __m256i MixS16x(__m256i d16, __m256i s16, __m256i h, __m256i ih)
{
    // Clearing the low byte of both blue terms makes the sum's top byte the sum of their top bytes.
    const __m256i keep = _mm256_set_epi16(-1, -1, -1, -256, -1, -1, -1, -256, -1, -1, -1, -256, -1, -1, -1, -256);
    // With h + ih = 256 and channels up to 255, each product and their sum stay within 65280, so
    // the 16-bit multiplies and adds are exact; red, green and alpha lanes get (d * ih + s * h) >>
    // 8.
    __m256i ed = _mm256_and_si256(_mm256_mullo_epi16(d16, ih), keep);
    __m256i cs = _mm256_and_si256(_mm256_mullo_epi16(s16, h), keep);
    return _mm256_srli_epi16(_mm256_add_epi16(ed, cs), 8);
}

__attribute__((target("avx2"))) int AddScaledByAlphaAvx2(uint32_t* d, const uint32_t* s, int n)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i keepRGB = _mm256_set_epi16(0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1, 0, -1, -1, -1);
    int i = 0;
    // Eight pixels per pass; the loop stops with fewer than eight left and returns the count done
    // for the narrower loops.
    for (; i + 8 <= n; i += 8) {
        __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        __m256i dp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        __m256i lo = _mm256_unpacklo_epi8(sp, zero), hi = _mm256_unpackhi_epi8(sp, zero);
        // Each channel is multiplied by its pixel's alpha and shifted down 8, and keepRGB zeroes
        // the alpha lane so the destination alpha gains nothing; source 0x80FF0000 adds 255 * 128
        // >> 8 = 127 to red.
        lo = _mm256_and_si256(_mm256_srli_epi16(_mm256_mullo_epi16(lo, BroadcastAlpha8(lo)), 8), keepRGB);
        hi = _mm256_and_si256(_mm256_srli_epi16(_mm256_mullo_epi16(hi, BroadcastAlpha8(hi)), 8), keepRGB);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_adds_epu8(dp, _mm256_packus_epi16(lo, hi)));
    }
    return i;
}

__attribute__((target("avx2"))) int AddPlainAvx2(uint32_t* d, const uint32_t* s, int n)
{
    // Masks off the source alpha so the destination alpha stays as it was.
    const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i sp = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)), rgb);
        __m256i dp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_adds_epu8(dp, sp));
    }
    return i;
}

__attribute__((target("avx2"))) int BlendOntoOpaqueAvx2(uint32_t* d, const uint32_t* s, int n)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c256 = _mm256_set1_epi16(256);
    const __m256i opaque = _mm256_set1_epi32(int(0xFF000000u));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        __m256i dp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        __m256i slo = _mm256_unpacklo_epi8(sp, zero), shi = _mm256_unpackhi_epi8(sp, zero);
        // The weights are the source alpha h and 256 - h; the alpha lane is mixed too but
        // overwritten by the opaque OR.
        __m256i hlo = BroadcastAlpha8(slo), hhi = BroadcastAlpha8(shi);
        __m256i lo = MixS16x(_mm256_unpacklo_epi8(dp, zero), slo, hlo, _mm256_sub_epi16(c256, hlo));
        __m256i hi = MixS16x(_mm256_unpackhi_epi8(dp, zero), shi, hhi, _mm256_sub_epi16(c256, hhi));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque));
    }
    return i;
}

__attribute__((target("avx2"))) int BlendOntoAnyAvx2(uint32_t* d, const uint32_t* s, int n)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c256 = _mm256_set1_epi16(256);
    const __m256i alphaBytes = _mm256_set1_epi32(int(0xFF000000u));
    // Shuffle controls acting within each 128-bit half: bytes 0 and 4 (h of that half's first two
    // pixels) or 8 and 12 (its last two) go to the low byte of four 16-bit lanes each, and -1
    // zeroes the high byte.
    const __m256i spreadLo = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1, 0, -1, 0, -1, 0,
                                              -1, 0, -1, 4, -1, 4, -1, 4, -1, 4, -1);
    const __m256i spreadHi = _mm256_setr_epi8(8, -1, 8, -1, 8, -1, 8, -1, 12, -1, 12, -1, 12, -1, 12, -1, 8, -1, 8, -1,
                                              8, -1, 8, -1, 12, -1, 12, -1, 12, -1, 12, -1);
    const __m256 f255 = _mm256_set1_ps(255.0f);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        __m256i dp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        // cmpeq sets all 32 bits of a lane whose alpha is 255, so the byte mask is -1 only when
        // all eight destination pixels are opaque.
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_srli_epi32(dp, 24), _mm256_set1_epi32(255))) == -1) {
            // Opaque destination pixels: A = 255 and h = k, no division.
            __m256i slo = _mm256_unpacklo_epi8(sp, zero), shi = _mm256_unpackhi_epi8(sp, zero);
            __m256i hlo = BroadcastAlpha8(slo), hhi = BroadcastAlpha8(shi);
            __m256i lo = MixS16x(_mm256_unpacklo_epi8(dp, zero), slo, hlo, _mm256_sub_epi16(c256, hlo));
            __m256i hi = MixS16x(_mm256_unpackhi_epi8(dp, zero), shi, hhi, _mm256_sub_epi16(c256, hhi));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                                _mm256_or_si256(_mm256_packus_epi16(lo, hi), _mm256_set1_epi32(int(0xFF000000u))));
            continue;
        }
        // A and h without a division, as in the narrower kernel below.
        __m256i ki = _mm256_srli_epi32(sp, 24), dai = _mm256_srli_epi32(dp, 24);
        __m256i x = _mm256_mullo_epi16(_mm256_sub_epi32(_mm256_set1_epi32(255), dai), ki);
        // Example: da = 0, k = 128 gives x = 32640, A = 128 and h = 255 * 128 / 128 = 255, so the
        // source color is kept at alpha 128; da = 255 gives A = 255 and h = k.
        __m256i A = _mm256_add_epi32(dai, Div255x(x));
        // A is 0 only when both alphas are 0; the floor of 1 avoids a division by zero, and k = 0
        // then gives h = 0.
        __m256 safeA = _mm256_max_ps(_mm256_cvtepi32_ps(A), _mm256_set1_ps(1.0f));
        __m256 r = _mm256_rcp_ps(safeA);
        // One Newton step, r * (2 - A * r), refines the approximate reciprocal.
        r = _mm256_mul_ps(r, _mm256_sub_ps(_mm256_set1_ps(2.0f), _mm256_mul_ps(safeA, r)));
        __m256 q = _mm256_mul_ps(_mm256_mul_ps(f255, _mm256_cvtepi32_ps(ki)), r);
        __m256i h = _mm256_cvttps_epi32(_mm256_add_ps(q, _mm256_set1_ps(1.0f / 512)));
        // h (below 256) into the four 16-bit channel lanes of its pixel.
        __m256i hlo = _mm256_shuffle_epi8(h, spreadLo), hhi = _mm256_shuffle_epi8(h, spreadHi);
        __m256i lo =
            MixS16x(_mm256_unpacklo_epi8(dp, zero), _mm256_unpacklo_epi8(sp, zero), hlo, _mm256_sub_epi16(c256, hlo));
        __m256i hi =
            MixS16x(_mm256_unpackhi_epi8(dp, zero), _mm256_unpackhi_epi8(sp, zero), hhi, _mm256_sub_epi16(c256, hhi));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                            _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), _mm256_slli_epi32(A, 24), alphaBytes));
    }
    return i;
}

__attribute__((target("avx2"))) int StretchOutputRowAvx2(uint32_t* d, const uint32_t* c0, uint32_t w0,
                                                         const uint32_t* c1, uint32_t w1, int n)
{
    const __m256i wa = _mm256_set1_epi32(int(w0)), wb = _mm256_set1_epi32(int(w1));
    const __m256i c255 = _mm256_set1_epi32(255), c256 = _mm256_set1_epi32(256);
    const __m256i div255 = _mm256_set1_epi32(0x8081); // x / 255 = x * 0x8081 >> 23 for x < 65536
    const __m256i alphaLane = _mm256_set_epi32(-1, 0, 0, 0, -1, 0, 0, 0);
    int j = 0;
    for (; j + 2 <= n; j += 2) {
        // Each output pixel has four 32-bit accumulators, alpha in the fourth, so one 256-bit load
        // covers two output pixels.
        __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c0 + 4 * j));
        __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c1 + 4 * j));
        // Weighted sum of the two source rows, scaled down by 65536 and clamped to 255 below.
        __m256i v = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(v0, wa), _mm256_mullo_epi32(v1, wb)), 16);
        v = _mm256_min_epu32(v, c255);
        // Selector 0xFF copies element 3, the alpha, across each pixel's 128-bit half.
        __m256i a = _mm256_shuffle_epi32(v, 0xFF);
        // The two destination pixels widened to one byte per 32-bit lane, pixel j in the low half.
        __m256i e = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + j)));
        // Each term is floored on its own, as in the scalar loop.
        __m256i col = _mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(a, v), 8),
                                       _mm256_srli_epi32(_mm256_mullo_epi32(e, _mm256_sub_epi32(c256, a)), 8));
        __m256i da = _mm256_shuffle_epi32(e, 0xFF);
        // Destination alpha plus (255 - da) * a / 255, the division done by the multiply and shift
        // above.
        __m256i A = _mm256_add_epi32(
            da, _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(c255, da), a), div255), 23));
        __m256i res = _mm256_blendv_epi8(col, A, alphaLane);
        // Lanes whose alpha is 0 keep the destination pixel, matching the scalar loop's skip.
        res = _mm256_blendv_epi8(res, e, _mm256_cmpeq_epi32(a, _mm256_setzero_si256()));
        // Packs each half's four lanes to bytes with unsigned saturation; the low 32 bits of each
        // half are then one output pixel.
        res = _mm256_packus_epi16(_mm256_packus_epi32(res, res), _mm256_setzero_si256());
        d[j] = uint32_t(_mm_cvtsi128_si32(_mm256_castsi256_si128(res)));
        d[j + 1] = uint32_t(_mm_cvtsi128_si32(_mm256_extracti128_si256(res, 1)));
    }
    return j;
}

std::atomic<bool> gAllowAvx2{true};

bool HasAvx2()
{
    // The processor check runs once; the allow flag is read on every call.
    static const bool has = __builtin_cpu_supports("avx2");
    return has && gAllowAvx2.load(std::memory_order_relaxed);
}

} // namespace
#endif

namespace Kivo {
namespace BlitKernels {

using namespace PixelMath;

namespace {

inline uint32_t AddScalar(uint32_t e, uint32_t ar, uint32_t ag, uint32_t ab)
{
    return (e & 0xFF000000u) | (Sat(((e >> 16) & 0xFF) + ar) << 16) | (Sat(((e >> 8) & 0xFF) + ag) << 8) |
        Sat((e & 0xFF) + ab);
}

#if defined(__SSE2__)
// Per 16-bit lane: the pixel's alpha in all four channel lanes of its pixel.
inline __m128i BroadcastAlpha(__m128i px16)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF);
}

// x / 255 for 0 <= x <= 65025 in 32-bit lanes.
inline __m128i Div255(__m128i x)
{
    return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, _mm_set1_epi32(1)), _mm_srli_epi32(x, 8)), 8);
}

// Form S per channel with per-lane weights h and 256 - h (16-bit lanes b, g, r, a per pixel):
// blue rounds each term, red and green round the sum.
inline __m128i MixS16(__m128i d16, __m128i s16, __m128i h, __m128i ih)
{
    // Clearing the low byte of both blue terms makes the sum's top byte the sum of their top bytes.
    const __m128i keep = _mm_set_epi16(-1, -1, -1, -256, -1, -1, -1, -256);
    __m128i ed = _mm_and_si128(_mm_mullo_epi16(d16, ih), keep);
    __m128i cs = _mm_and_si128(_mm_mullo_epi16(s16, h), keep);
    return _mm_srli_epi16(_mm_add_epi16(ed, cs), 8);
}
#endif

} // namespace

// Adds each source color, scaled by its own alpha, to the destination with saturation, keeping the
// destination alpha; the scalar tail uses channel * alpha / 256, like the vector >> 8.
void AddScaledByAlpha(uint32_t* d, const uint32_t* s, int n)
{
    int i = 0;
#if defined(QV_HAVE_AVX2_KERNELS)
    if (HasAvx2())
        i = AddScaledByAlphaAvx2(d, s, n);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i keepRGB = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    for (; i + 4 <= n; i += 4) {
        __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        __m128i lo = _mm_unpacklo_epi8(sp, zero), hi = _mm_unpackhi_epi8(sp, zero);
        lo = _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(lo, BroadcastAlpha(lo)), 8), keepRGB);
        hi = _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(hi, BroadcastAlpha(hi)), 8), keepRGB);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(dp, _mm_packus_epi16(lo, hi)));
    }
#endif
    for (; i < n; ++i) {
        uint32_t p = s[i], sa = p >> 24;
        d[i] = AddScalar(d[i], ((p >> 16) & 0xFF) * sa / 256, ((p >> 8) & 0xFF) * sa / 256, (p & 0xFF) * sa / 256);
    }
}

// Adds source red, green and blue to the destination with per-byte saturation; the source alpha is
// ignored and the destination alpha kept.
void AddPlain(uint32_t* d, const uint32_t* s, int n)
{
    int i = 0;
#if defined(QV_HAVE_AVX2_KERNELS)
    if (HasAvx2())
        i = AddPlainAvx2(d, s, n);
#endif
#if defined(__SSE2__)
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    for (; i + 4 <= n; i += 4) {
        __m128i sp = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), rgb);
        __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(dp, sp));
    }
#endif
    for (; i < n; ++i) {
        uint32_t p = s[i];
        d[i] = AddScalar(d[i], (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
}

// Blends the source over a destination treated as opaque, with the source alpha as weight, and
// sets every result alpha to 255.
void BlendOntoOpaque(uint32_t* d, const uint32_t* s, int n)
{
    int i = 0;
#if defined(QV_HAVE_AVX2_KERNELS)
    if (HasAvx2())
        i = BlendOntoOpaqueAvx2(d, s, n);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i c256 = _mm_set1_epi16(256);
    const __m128i opaque = _mm_set1_epi32(int(0xFF000000u));
    for (; i + 4 <= n; i += 4) {
        __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        __m128i slo = _mm_unpacklo_epi8(sp, zero), shi = _mm_unpackhi_epi8(sp, zero);
        __m128i dlo = _mm_unpacklo_epi8(dp, zero), dhi = _mm_unpackhi_epi8(dp, zero);
        __m128i hlo = BroadcastAlpha(slo), hhi = BroadcastAlpha(shi);
        __m128i lo = MixS16(dlo, slo, hlo, _mm_sub_epi16(c256, hlo));
        __m128i hi = MixS16(dhi, shi, hhi, _mm_sub_epi16(c256, hhi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
    }
#endif
    for (; i < n; ++i)
        d[i] = 0xFF000000u | MixS(d[i], s[i], s[i] >> 24);
}

// Source-over onto destinations of any alpha, writing the combined alpha. The scalar tail skips
// pixels whose source alpha is 0 and hands the rest to BlendS, while in the vector loops k = 0
// leaves the pixel unchanged through h = 0.
void BlendOntoAny(uint32_t* d, const uint32_t* s, int n)
{
    int i = 0;
#if defined(QV_HAVE_AVX2_KERNELS)
    if (HasAvx2())
        i = BlendOntoAnyAvx2(d, s, n);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i c256 = _mm_set1_epi16(256);
    const __m128i alphaBytes = _mm_set1_epi32(int(0xFF000000u));
    const __m128 f255 = _mm_set1_ps(255.0f);
    for (; i + 4 <= n; i += 4) {
        __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        // A = da + (255 - da) * k / 255 and h = 255 * k / A, without a division; k = 0 gives
        // A = da and h = 0. The reciprocal of A refined once is within 1e-6 of 1 / A, and a quotient
        // 255 * k / A that is not whole lies at least 1 / A >= 1 / 255 below the next integer, so
        // adding 1 / 512 before truncating gives exactly the floor. (255 - da) * k fits the low
        // 16 bits of its lane, so a 16-bit multiply gives it.
        __m128i ki = _mm_srli_epi32(sp, 24), dai = _mm_srli_epi32(dp, 24);
        __m128i x = _mm_mullo_epi16(_mm_sub_epi32(_mm_set1_epi32(255), dai), ki);
        __m128i A = _mm_add_epi32(dai, Div255(x));
        __m128 safeA = _mm_max_ps(_mm_cvtepi32_ps(A), _mm_set1_ps(1.0f));
        __m128 r = _mm_rcp_ps(safeA);
        r = _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(safeA, r)));
        __m128 q = _mm_mul_ps(_mm_mul_ps(f255, _mm_cvtepi32_ps(ki)), r);
        __m128i h = _mm_cvttps_epi32(_mm_add_ps(q, _mm_set1_ps(1.0f / 512)));
        // h | h << 16 holds h in both 16-bit halves of each pixel's lane, and unpacking the lanes
        // with themselves gives four copies per pixel.
        h = _mm_or_si128(h, _mm_slli_epi32(h, 16));
        __m128i hlo = _mm_unpacklo_epi32(h, h), hhi = _mm_unpackhi_epi32(h, h);
        __m128i lo = MixS16(_mm_unpacklo_epi8(dp, zero), _mm_unpacklo_epi8(sp, zero), hlo, _mm_sub_epi16(c256, hlo));
        __m128i hi = MixS16(_mm_unpackhi_epi8(dp, zero), _mm_unpackhi_epi8(sp, zero), hhi, _mm_sub_epi16(c256, hhi));
        // Clears the mixed alpha bytes before the new A goes in.
        __m128i rgb = _mm_andnot_si128(alphaBytes, _mm_packus_epi16(lo, hi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(rgb, _mm_slli_epi32(A, 24)));
    }
#endif
    for (; i < n; ++i) {
        uint32_t sa = s[i] >> 24;
        if (sa)
            d[i] = BlendS(d[i], s[i], sa);
    }
}

// Turning AVX2 off sends every kernel to the narrower loops; on builds without the AVX2 kernels
// the call does nothing.
void AllowAvx2(bool allow)
{
#if defined(QV_HAVE_AVX2_KERNELS)
    gAllowAvx2 = allow;
#else
    (void)allow;
#endif
}

// Writes one output row of a stretch. c0 and c1 hold four 32-bit channel sums per output pixel,
// blue at 0 and alpha at 3, which are weighted by w0 and w1 and divided by 65536. Each result is
// laid over d with its alpha, and pixels whose alpha comes out 0 are left untouched.
void StretchOutputRow(uint32_t* d, const uint32_t* c0, uint32_t w0, const uint32_t* c1, uint32_t w1, int n)
{
    int j = 0;
#if defined(QV_HAVE_AVX2_KERNELS)
    if (HasAvx2())
        j = StretchOutputRowAvx2(d, c0, w0, c1, w1, n);
#endif
    for (; j < n; ++j) {
        const uint32_t* p = c0 + 4 * j;
        const uint32_t* q = c1 + 4 * j;
        uint32_t a = std::min((p[3] * w0 + q[3] * w1) >> 16, 255u);
        if (a == 0)
            continue;
        uint32_t e = d[j];
        uint32_t da = e >> 24;
        // Example: da = 0 with a = 128 gives a result alpha of 128; da = 255 keeps 255.
        uint32_t out = (da + (255 - da) * a / 255) << 24;
        for (int k = 0; k < 3; ++k) {
            uint32_t c = std::min((p[k] * w0 + q[k] * w1) >> 16, 255u);
            // Channel k sits at bits 8k, so k = 0 is blue.
            out |= (a * c / 256 + ((e >> (8 * k)) & 0xFF) * (256 - a) / 256) << (8 * k);
        }
        d[j] = out;
    }
}

} // namespace BlitKernels
} // namespace Kivo
