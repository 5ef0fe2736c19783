#pragma once
// The walk of a rotated (or sub-pixel) blit, shared by the software and the surface routines: the
// destination rows of the clipped box, each cut once to the pixels whose 2 x 2 source
// neighbourhood lies inside the source rectangle, and the alpha-premultiplied bilinear sample
// taken there. Source positions are 16.16 fixed point.
#include <cstddef>
#include <cstdint>

#include "engine/graphics/SourcePixels.h"
#include "engine/graphics/TRect.h"

namespace Kivo {

class RotationWalk {
public:
    // One destination row: count pixels from (x, y), the first sampling the source at (u, v)
    // relative to the source rectangle's corner.
    struct Row {
        int x = 0, y = 0, count = 0;
        int64_t u = 0, v = 0;
    };
    // Four neighbouring source pixels (own, right, lower, lower-right) and their weights, whose
    // sum is at most 254.
    struct Sample {
        uint32_t p[4];
        uint32_t w[4];
        // The weighted sum of the channel at bit shift (16 red, 8 green, 0 blue).
        uint32_t Sum(int shift) const
        {
            uint32_t s = 0;
            for (int i = 0; i < 4; ++i)
                s += ((p[i] >> shift) & 0xFF) * w[i];
            return s;
        }
        uint32_t Weight() const { return w[0] + w[1] + w[2] + w[3]; }
    };

    // bounds as ComputeRotatedBounds gives them; rows and columns outside a destination of
    // destWidth x destHeight are left out.
    RotationWalk(MemoryImage* src, float x, float y, const Rect& srcRect, const DRect& bounds, double angle, float cx,
                 float cy, int destWidth, int destHeight);

    int RowCount() const { return mRows; }
    // False when row r of the box draws nothing.
    bool GetRow(int r, Row& row) const;
    // The sample of pixel k of a row.
    void SampleAt(const Row& row, int k, Sample& out) const
    {
        const uint32_t uk = uint32_t(row.u + k * mDu), vk = uint32_t(row.v + k * mDv);
        const size_t idx = (mSrcY + (vk >> 16)) * mSrcW + mSrcX + (uk >> 16);
        out.p[0] = mPixels.At(idx);
        out.p[1] = mPixels.At(idx + 1);
        out.p[2] = mPixels.At(idx + mSrcW);
        out.p[3] = mPixels.At(idx + mSrcW + 1);
        const uint32_t fx = (uk & 0xFFFE) + 1, fy = (vk & 0xFFFE) + 1;
        out.w[0] = (((65536 - fx) * (65536 - fy)) >> 16) * (out.p[0] >> 24) >> 16;
        out.w[1] = ((fx * (65536 - fy)) >> 16) * (out.p[1] >> 24) >> 16;
        out.w[2] = (((65536 - fx) * fy) >> 16) * (out.p[2] >> 24) >> 16;
        out.w[3] = ((fx * fy) >> 16) * (out.p[3] >> 24) >> 16;
    }

private:
    SourcePixels mPixels;
    size_t mSrcW, mSrcX, mSrcY;
    int64_t mDu, mDv;
    float mCos, mSin, mX, mY, mCx, mCy;
    int mX0, mY0, mRows;
    int64_t mLastCol, mSw, mSh;
    int mDestW, mDestH;
};

} // namespace Kivo
