#pragma once
// Rectangle x, y, width, height.

namespace Kivo {

template <typename T>
struct TRect {
    T mX = 0;
    T mY = 0;
    T mWidth = 0;
    T mHeight = 0;

    TRect() = default;
    TRect(T x, T y, T w, T h) : mX(x), mY(y), mWidth(w), mHeight(h) {}

    bool Contains(T x, T y) const { return x >= mX && y >= mY && x < mX + mWidth && y < mY + mHeight; }
    bool operator==(const TRect& o) const
    {
        return mX == o.mX && mY == o.mY && mWidth == o.mWidth && mHeight == o.mHeight;
    }
    bool operator!=(const TRect& o) const { return !(*this == o); }
};

using Rect = TRect<int>;

} // namespace Kivo
