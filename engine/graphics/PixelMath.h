#pragma once
// Integer blending arithmetic shared by the software routines. Every form is exact: the
// results are reproducible bit for bit.
#include <cstdint>

namespace Kivo {
namespace PixelMath {

inline uint32_t Sat(uint32_t v)
{
    return v > 255 ? 255 : v;
}

// da + (255 - da) * k / 255 and 255 * k / A, tabulated to avoid two divisions per pixel.
struct BlendTables {
    uint8_t alpha[256][256];  // [da][k]
    uint8_t weight[256][256]; // [k][A], A >= k
    BlendTables();
};
const BlendTables& Tables();

inline uint32_t BlendAlpha(uint32_t da, uint32_t k)
{
    return Tables().alpha[da][k];
}
inline uint32_t BlendWeight(uint32_t k, uint32_t a)
{
    return Tables().weight[k][a];
}

// Form F: every channel (e * (256 - h) + c * h) / 256.
inline uint32_t MixF(uint32_t e, uint32_t c, uint32_t h)
{
    return (e * (256 - h) + c * h) >> 8;
}

// Normal blend of source channels (r, g, b) with effective alpha k (1..255) onto d.
inline uint32_t BlendF(uint32_t d, uint32_t r, uint32_t g, uint32_t b, uint32_t k)
{
    uint32_t da = d >> 24;
    uint32_t A = BlendAlpha(da, k);
    uint32_t h = BlendWeight(k, A);
    return (A << 24) | (MixF((d >> 16) & 0xFF, r, h) << 16) | (MixF((d >> 8) & 0xFF, g, h) << 8) | MixF(d & 0xFF, b, h);
}

// Form S with weight h: red and green as form F, blue rounded per term. Alpha is the caller's.
inline uint32_t MixS(uint32_t d, uint32_t s, uint32_t h)
{
    uint32_t ih = 256 - h;
    uint32_t x = (d & 0xFF00FF) * ih;
    uint32_t y = (s & 0xFF00FF) * h;
    uint32_t red = ((x & 0xFFFF0000u) + (y & 0xFFFF0000u)) >> 24;
    uint32_t blue = ((x & 0xFFFF) >> 8) + ((y & 0xFFFF) >> 8);
    uint32_t green = (((d >> 8) & 0xFF) * ih + ((s >> 8) & 0xFF) * h) >> 8;
    return (red << 16) | (green << 8) | blue;
}

// Normal blend, form S, of source pixel s with effective alpha k onto d.
inline uint32_t BlendS(uint32_t d, uint32_t s, uint32_t k)
{
    uint32_t da = d >> 24;
    if (da == 255)
        return 0xFF000000u | MixS(d, s, k);
    uint32_t A = BlendAlpha(da, k);
    return (A << 24) | MixS(d, s, BlendWeight(k, A));
}

} // namespace PixelMath
} // namespace Kivo
