/*
 * Works out once per channel the field's low bit, its width and a 256-entry table from the field's
 * top 8 bits to the expanded 8-bit value, so Decode is one mask, shift and lookup per channel.
 */
#include "platform/surface/PixelCodec.h"

namespace plat {

PixelCodec::PixelCodec(const PixelFormat& pf)
    : mMask{pf.alphaMask, pf.redMask, pf.greenMask, pf.blueMask}, mBytes(pf.BytesPerPixel()),
      mHasAlpha(pf.alphaMask != 0),
      mPlain8888(pf.bits == 32 && pf.redMask == 0xFF0000 && pf.greenMask == 0xFF00 && pf.blueMask == 0xFF &&
                 (pf.alphaMask == 0 || pf.alphaMask == 0xFF000000u))
{
    for (int c = 0; c < 4; ++c) {
        uint32_t m = mMask[c];
        int shift = 0, bits = 0;
        while (m && shift < 32 && !(m & (1u << shift)))
            ++shift;
        for (uint32_t t = m; t; t &= t - 1)
            ++bits;
        mShift[c] = shift;
        mBits[c] = bits;
        // Fields wider than 8 bits are looked up by their top 8 bits.
        mDecodeShift[c] = shift + (bits > 8 ? bits - 8 : 0);
        for (uint32_t f = 0; f < 256; ++f)
            mExpand[c][f] = m ? uint8_t(ExpandChannel((f << mDecodeShift[c]) & m, m)) : 0;
    }
}

} // namespace plat
