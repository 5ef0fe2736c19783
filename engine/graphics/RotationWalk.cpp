/*
 * Works out, for each destination row of a rotated blit, the run of columns to draw and the 16.16
 * source position of its first pixel. GetRow maps the row's left pixel back through the inverse
 * rotation about (cx, cy). NarrowAxis then cuts the column range per axis, and a final scan trims
 * any ends whose 2x2 neighbourhood or destination column falls outside.
 */
#include "engine/graphics/RotationWalk.h"

#include <algorithm>
#include <cmath>

namespace Kivo {

namespace {

// Narrows [first, last] to the columns whose sample and its right and lower neighbours lie in
// the source rectangle along one axis; false when the row has none.
bool NarrowAxis(int64_t u, int64_t du, int64_t size, bool raiseFirst, int64_t& first, int64_t& last, bool vAxis)
{
    const int64_t one = 65536;
    if (du > 0) {
        // When stepping right from the last usable column or beyond, no column in the row can fit.
        if ((u >> 16) >= size - 1)
            return false;
        // Here f is the step count k at which u + k*du first reaches 0x10000. For example, u =
        // 0x8000 and du = 0x10000 give f = 0.
        int64_t f = (0x10000 - u) / du;
        if (f > 0)
            first = raiseFirst ? std::max(first, f) : f;
        last = std::min(last, (size * one - u - 0x17FFF) / du);
    } else if (du < 0) {
        // A negative start that moves further left never comes back into range.
        if (u < 0)
            return false;
        int64_t f = (size * one - u - 0x27FFF) / du;
        if (f >= 0)
            first = raiseFirst ? std::max(first, f) : f;
        last = std::min(last, vAxis ? -(u / du) : (0x7FFF - u) / du);
    } else if (!(u >= 0 && u < size * one - one)) {
        return false;
    }
    return true;
}

} // namespace

// The per-column source step is (cos, sin) in 16.16. At angle 0, mDu is 65536 and mDv is 0, so
// each destination pixel moves one source pixel.
RotationWalk::RotationWalk(MemoryImage* src, float x, float y, const Rect& s, const DRect& bounds, double angle,
                           float cx, float cy, int destWidth, int destHeight)
    : mPixels(src), mSrcW(size_t(src->mWidth)), mSrcX(size_t(s.mX)), mSrcY(size_t(s.mY)),
      mDu(int64_t(std::cos(angle) * 65536)), mDv(int64_t(std::sin(angle) * 65536)), mCos(float(std::cos(angle))),
      mSin(float(std::sin(angle))), mX(x), mY(y), mCx(cx), mCy(cy), mX0(int(bounds.mX)), mY0(int(bounds.mY)),
      mRows(int(std::ceil(bounds.mHeight))), mLastCol(int64_t(bounds.mWidth - 1)), mSw(s.mWidth), mSh(s.mHeight),
      mDestW(destWidth), mDestH(destHeight)
{
}

bool RotationWalk::GetRow(int r, Row& row) const
{
    const int Y = mY0 + r;
    if (Y < 0 || Y >= mDestH)
        return false;
    const float dx0 = float(mX0) - mCx - mX;
    const float dy = float(Y) - mCy - mY;
    // Inverse rotation of the row's leftmost pixel about (mCx, mCy), scaled to 16.16.
    const int64_t u = int64_t((dx0 * mCos - dy * mSin + mCx) * 65536.0f);
    const int64_t v = int64_t((dx0 * mSin + dy * mCos + mCy) * 65536.0f);
    int64_t first = 0, last = mLastCol;
    // The v axis passes raiseFirst so that its lower bound can only raise the u axis's lower
    // bound, and the stricter of the two is kept.
    if (!NarrowAxis(u, mDu, mSw, false, first, last, false) || !NarrowAxis(v, mDv, mSh, true, first, last, true))
        return false;
    // Hold the range to samples whose 2x2 neighbourhood lies inside the source rectangle.
    auto inside = [&](int64_t k) {
        const int64_t uk = (u + k * mDu) >> 16, vk = (v + k * mDv) >> 16;
        return uk >= 0 && vk >= 0 && uk < mSw - 1 && vk < mSh - 1 && mX0 + k >= 0 && mX0 + k < mDestW;
    };
    // The computed bounds are only a first cut. This scan corrects rounding at both ends and also
    // applies the destination width.
    while (first <= last && !inside(first))
        ++first;
    while (last >= first && !inside(last))
        --last;
    if (first > last)
        return false;
    row.x = mX0 + int(first);
    row.y = Y;
    row.count = int(last - first + 1);
    row.u = u + first * mDu;
    row.v = v + first * mDv;
    return true;
}

} // namespace Kivo
