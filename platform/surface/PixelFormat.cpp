/*
 * Converts pixels between mask-described formats and 0xAARRGGBB one channel at a time: each mask
 * gives a field position and width, fields are widened to 8 bits by repeating their bits and
 * narrowed by keeping their top bits.
 */
#include "platform/surface/PixelFormat.h"

namespace plat {

namespace {
// Position of the lowest set bit, 32 for an empty mask; callers return early on a zero mask.
int LowBit(uint32_t m)
{
    int i = 0;
    while (i < 32 && !(m & (1u << i)))
        ++i;
    return i;
}
int BitCount(uint32_t m)
{
    int n = 0;
    for (; m; m &= m - 1)
        ++n;
    return n;
}
} // namespace

uint32_t ExpandChannel(uint32_t v, uint32_t mask)
{
    if (!mask)
        return 0;
    int n = BitCount(mask);
    uint32_t f = (v & mask) >> LowBit(mask);
    if (n >= 8)
        return (f >> (n - 8)) & 0xFF;
    uint32_t out = 0;
    int filled = 0;
    // Example: a 5-bit field 0x10 is placed at shift 3 giving 0x80, then at shift -2 adding 0x04,
    // stopping after 10 bits with 0x84; a full field 0x1F gives 0xFF.
    while (filled < 8) { // repeat the field's bits downwards
        int shift = 8 - filled - n;
        out |= shift >= 0 ? f << shift : f >> -shift;
        filled += n;
    }
    return out & 0xFF;
}

uint32_t NativeToARGB(uint32_t v, const PixelFormat& pf)
{
    uint32_t a = pf.alphaMask ? ExpandChannel(v, pf.alphaMask) : 0xFF;
    return a << 24 | ExpandChannel(v, pf.redMask) << 16 | ExpandChannel(v, pf.greenMask) << 8 |
        ExpandChannel(v, pf.blueMask);
}

static uint32_t PackChannel(uint32_t c8, uint32_t mask)
{
    if (!mask)
        return 0;
    int n = BitCount(mask);
    // Example: 0xFF packed into a 5-bit mask keeps its top bits, 0x1F.
    uint32_t f = n >= 8 ? c8 << (n - 8) : c8 >> (8 - n);
    return (f << LowBit(mask)) & mask;
}

uint32_t ARGBToNative(uint32_t argb, const PixelFormat& pf)
{
    return PackChannel(argb >> 24 & 0xFF, pf.alphaMask) | PackChannel(argb >> 16 & 0xFF, pf.redMask) |
        PackChannel(argb >> 8 & 0xFF, pf.greenMask) | PackChannel(argb & 0xFF, pf.blueMask);
}

} // namespace plat
