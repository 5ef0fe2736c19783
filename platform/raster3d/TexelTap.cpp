#include "platform/raster3d/TexelTap.h"

namespace plat {

namespace {

// This estimate of the coordinate errs by less than (|t0| + |t1|) 2^-50, and so does each
// pixel's sum (its weights lie in [0, 1] and its vertices carry t0 and t1); when both ends of an
// interval of 2^-46 round to one float, that float is every pixel's.
template <bool Linear> bool MakeTaps(const AxisLine& l, int count, int size, int32_t* i0, int32_t* i1, uint32_t* w32)
{
    const double ratio = (l.t1 - l.t0) / (l.p1 - l.p0);
    const double bound = (std::fabs(l.t0) + std::fabs(l.t1)) * 0x1p-46;
    for (int k = 0; k < count; ++k) {
        const double t = l.t0 + (k - l.p0) * ratio;
        const float lo = float(t - bound), hi = float(t + bound);
        if (!(lo == hi) || !std::isfinite(lo))
            return false;
        const AxisTap tap = ClampTap<Linear>(lo, size);
        i0[k] = tap.i0;
        i1[k] = tap.i1;
        w32[k] = tap.w * 0x10001u;
    }
    return true;
}

} // namespace

bool TapRun::Make(const AxisLine& line, int first, int last, int size, bool linear)
{
    lo = first;
    // Positions relative to the first are exact on the fine grid, so the taps depend on them alone.
    const AxisLine relative{line.p0 - first, line.t0, line.p1 - first, line.t1};
    const int count = last - first + 1;
    if (count == mCount && size == mSize && linear == mLinear && relative == mRelative)
        return true;
    mCount = -1;
    i0.resize(size_t(count));
    i1.resize(size_t(count));
    w32.resize(size_t(count));
    const bool ok = linear ? MakeTaps<true>(relative, count, size, i0.data(), i1.data(), w32.data())
                           : MakeTaps<false>(relative, count, size, i0.data(), i1.data(), w32.data());
    if (!ok)
        return false;
    contiguous = unweighted = true;
    for (int k = 0; k < count; ++k) {
        contiguous = contiguous && (k == 0 || i0[size_t(k)] == i0[size_t(k) - 1] + 1);
        unweighted = unweighted && w32[size_t(k)] == 0;
    }
    mRelative = relative;
    mCount = count;
    mSize = size;
    mLinear = linear;
    return true;
}

} // namespace plat
