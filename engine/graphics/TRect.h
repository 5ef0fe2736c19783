#pragma once
// Rectangle covering mX <= x < mX + mWidth and mY <= y < mY + mHeight.
#include <algorithm>

namespace Kivo {

template <typename T> class TRect {
public:
    T mX = 0;
    T mY = 0;
    T mWidth = 0;
    T mHeight = 0;

    TRect() = default;
    TRect(T x, T y, T width, T height) : mX(x), mY(y), mWidth(width), mHeight(height) { }

    // Rectangles that only touch give a zero-sized rectangle at the touching edge; disjoint ones all zero.
    TRect Intersection(const TRect& o) const
    {
        T x = std::max(mX, o.mX);
        T w = std::min(mX + mWidth, o.mX + o.mWidth) - x;
        if (w < 0)
            return TRect();
        T y = std::max(mY, o.mY);
        T h = std::min(mY + mHeight, o.mY + o.mHeight) - y;
        if (h < 0)
            return TRect();
        return TRect(x, y, w, h);
    }

    bool Contains(T x, T y) const { return x >= mX && y >= mY && x < mX + mWidth && y < mY + mHeight; }

    bool operator==(const TRect& o) const
    {
        return mX == o.mX && mY == o.mY && mWidth == o.mWidth && mHeight == o.mHeight;
    }
    bool operator!=(const TRect& o) const { return !(*this == o); }
};

using Rect = TRect<int>;
using FRect = TRect<float>;
using DRect = TRect<double>;

} // namespace Kivo
