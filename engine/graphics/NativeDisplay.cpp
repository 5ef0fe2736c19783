/*
 * Derives a display pixel format from three channel masks. SetFormat stores each mask along with
 * the width and lowest bit of its run of set bits, both found by MaskInfo. Default32 builds one
 * XRGB layout on first call and returns that same instance afterwards.
 */
#include "engine/graphics/NativeDisplay.h"

namespace Kivo {

namespace {
void MaskInfo(uint32_t mask, int32_t& bits, int32_t& shift)
{
    bits = shift = 0;
    // A zero mask returns early, because neither scan below would ever stop on it.
    if (mask == 0)
        return;
    int low = 0;
    while (!(mask & (1u << low)))
        ++low;
    int high = 31;
    while (!(mask & (1u << high)))
        --high;
    // For mask 0xFF00, low stops at 8 and high at 15, which gives a shift of 8 and 8 bits.
    shift = low;
    bits = high - low + 1;
}
} // namespace

void NativeDisplay::SetFormat(int32_t rgbBits, uint32_t redMask, uint32_t greenMask, uint32_t blueMask)
{
    mRGBBits = rgbBits;
    mRedMask = int32_t(redMask);
    mGreenMask = int32_t(greenMask);
    mBlueMask = int32_t(blueMask);
    MaskInfo(redMask, mRedBits, mRedShift);
    MaskInfo(greenMask, mGreenBits, mGreenShift);
    MaskInfo(blueMask, mBlueBits, mBlueShift);
}

const NativeDisplay& NativeDisplay::Default32()
{
    static const NativeDisplay format = [] {
        NativeDisplay d;
        d.SetFormat(32, 0xFF0000, 0xFF00, 0xFF);
        return d;
    }();
    return format;
}

} // namespace Kivo
