#pragma once
// Fast conversion between one pixel format and 0xAARRGGBB, for loops that convert every pixel:
// the masks are turned into shifts and expansion tables once. Results equal NativeToARGB and
// ARGBToNative.
#include "platform/surface/PixelFormat.h"

#include <cstdint>

namespace plat {

class PixelCodec {
public:
    explicit PixelCodec(const PixelFormat& pf = PixelFormat::XRGB8888());

    uint32_t Decode(uint32_t v) const
    {
        if (mPlain8888)
            return mHasAlpha ? v : (v | 0xFF000000u);
        uint32_t out = mHasAlpha ? 0 : 0xFF000000u;
        for (int c = 0; c < 4; ++c)
            if (mMask[c])
                out |= uint32_t(mExpand[c][(v & mMask[c]) >> mDecodeShift[c] & 0xFF]) << (24 - 8 * c);
        return out;
    }
    uint32_t Encode(uint32_t argb) const
    {
        if (mPlain8888)
            return mHasAlpha ? argb : (argb & 0xFFFFFFu);
        uint32_t out = 0;
        for (int c = 0; c < 4; ++c)
            if (mMask[c]) {
                uint32_t c8 = argb >> (24 - 8 * c) & 0xFF;
                out |= ((mBits[c] >= 8 ? c8 << (mBits[c] - 8) : c8 >> (8 - mBits[c])) << mShift[c]) & mMask[c];
            }
        return out;
    }
    uint32_t BytesPerPixel() const { return mBytes; }

private:
    uint32_t mMask[4]; // alpha, red, green, blue
    int mShift[4], mBits[4], mDecodeShift[4];
    uint8_t mExpand[4][256];
    uint32_t mBytes;
    bool mHasAlpha, mPlain8888;
};

} // namespace plat
