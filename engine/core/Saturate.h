#pragma once
// Float values that become whole pixels (positions, sizes, clip rectangles, hit tests) or whole
// milliseconds. A save or a script can hand over any float: NaN, infinities or values past the
// integer range, whose plain conversion to int is undefined. These keep every result defined.
#include <climits>

namespace Kivo {

// Pictures are placed and sized in whole pixels. Anything farther than this is off any screen,
// and sums and differences of values within it still fit the integer arithmetic of drawing.
constexpr float kFarAway = 1e6f;

// A finite value within the far-away bound (false for NaN).
inline bool Placeable(double v)
{
    return v >= -double(kFarAway) && v <= double(kFarAway);
}

// v without its fraction (toward zero, as a cast does), saturated to [-limit, limit]; NaN is 0.
inline int SaturatedInt(double v, double limit = double(INT_MAX))
{
    if (v >= limit)
        return int(limit);
    if (v <= -limit)
        return -int(limit);
    return v == v ? int(v) : 0;
}

// A coordinate or size as drawing, clipping and hit tests take it: the saturated conversion,
// held within the far-away bound. The same as int(v) wherever v is placeable.
inline int PixelOf(double v)
{
    return SaturatedInt(v, double(kFarAway));
}

// A position, size or scale as a widget or picture keeps it: NaN is 0, the rest is held within
// the far-away bound.
inline float ClampPlaceable(float v)
{
    return v > kFarAway ? kFarAway : v < -kFarAway ? -kFarAway : v == v ? v : 0.0f;
}

} // namespace Kivo
