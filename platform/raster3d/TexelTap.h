#pragma once
// Texel addressing shared by the device's per-pixel and span fills: floor without a library
// call, the fine grid on which edge values are exact, the texels and weight that a texture
// coordinate leads to along one axis under clamp addressing, as the general path finds them,
// and those of whole rows or columns where the coordinate follows one screen axis alone.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace plat {

// floor() as an int, without a library call per pixel; values are held to +-1e9.
inline int FloorToInt(double v)
{
    v = v < -1e9 ? -1e9 : v > 1e9 ? 1e9 : v;
    int i = int(v);
    return double(i) > v ? i - 1 : i;
}

// Whether v is a whole number of 1/256 below 2^15 in size: edge values of such coordinates and
// whole pixel positions are exact in double.
inline bool OnFineGrid(double v)
{
    const double s = v * 256;
    return std::fabs(v) < 32768 && s == std::floor(s);
}

// Texels (and the linear filter's weight of i1, in 1/256) along one axis of the texture.
struct AxisTap {
    int i0 = 0, i1 = 0;
    uint32_t w = 0;
    bool ok = false;
};

template <bool Linear> inline AxisTap ClampTap(float t, int size)
{
    auto clampTo = [size](int i) { return i < 0 ? 0 : i >= size ? size - 1 : i; };
    AxisTap out;
    const double f = double(t) * size;
    if constexpr (!Linear) {
        out.i0 = clampTo(FloorToInt(f));
    } else {
        const double sf = std::clamp(f - 0.5, -1e9, 1e9);
        const int i = FloorToInt(sf);
        out.w = uint32_t((sf - i) * 256);
        out.i0 = clampTo(i);
        out.i1 = clampTo(i + 1);
    }
    return out;
}

// A texture coordinate that follows one screen axis alone: the line through two points
// (position, coordinate), ordered by position.
struct AxisLine {
    double p0 = 0, t0 = 0, p1 = 0, t1 = 0;
    bool operator==(const AxisLine& o) const { return p0 == o.p0 && t0 == o.t0 && p1 == o.p1 && t1 == o.t1; }
};

// True when two of a triangle's vertices share both position and coordinate (so the coordinate
// follows the position alone) and the third lies elsewhere.
inline bool AlongOnly(const float p[3], const float t[3], AxisLine& out)
{
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        if (p[i] != p[j] || t[i] != t[j])
            continue;
        if (p[k] == p[i])
            return false;
        out = p[i] < p[k] ? AxisLine{p[i], t[i], p[k], t[k]} : AxisLine{p[k], t[k], p[i], t[i]};
        return true;
    }
    return false;
}

// The taps of the pixel positions lo..hi (on the fine grid, between the line's ends) along an
// axis: each found once from the line, where the coordinate provably rounds to the float that
// every pixel at that position computes from its barycentric weights. Kept while later
// triangles map alike relative to their first position (the other half of a quad, the same
// image drawn elsewhere).
class TapRun {
public:
    // False when some position's coordinate cannot be proven; the taps are then unusable.
    bool Make(const AxisLine& line, int lo, int hi, int size, bool linear);
    AxisTap At(int pos) const
    {
        const size_t k = size_t(pos - lo);
        AxisTap t;
        t.i0 = i0[k];
        t.i1 = i1[k];
        t.w = w32[k] & 0xFFFF;
        t.ok = true;
        return t;
    }

    int lo = 0;
    std::vector<int32_t> i0, i1;
    std::vector<uint32_t> w32; // weights in both 16-bit halves
    bool contiguous = false;   // i0 steps by one
    bool unweighted = false;   // every weight 0

private:
    AxisLine mRelative; // the line with lo as origin
    int mCount = -1, mSize = 0;
    bool mLinear = false;
};

} // namespace plat
