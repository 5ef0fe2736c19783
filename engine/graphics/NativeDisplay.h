#pragma once
// Pixel format of the display: channel masks, widths and shifts. The display driver fills it;
// software images read it to build their premultiplied native caches.
#include <cstdint>

namespace Kivo {

class NativeDisplay {
public:
    int32_t mRGBBits = 0;
    int32_t mRedMask = 0;
    int32_t mGreenMask = 0;
    int32_t mBlueMask = 0;
    int32_t mRedBits = 0;
    int32_t mGreenBits = 0;
    int32_t mBlueBits = 0;
    int32_t mRedShift = 0;
    int32_t mGreenShift = 0;
    int32_t mBlueShift = 0;

    NativeDisplay() = default;
    NativeDisplay(const NativeDisplay&) = default;
    NativeDisplay& operator=(const NativeDisplay&) = default;
    virtual ~NativeDisplay() = default;

    // Fills every field from the three channel masks and the bits per pixel.
    void SetFormat(int32_t rgbBits, uint32_t redMask, uint32_t greenMask, uint32_t blueMask);
    // The 32-bit XRGB8888 format used when no display is set up.
    static const NativeDisplay& Default32();
};

} // namespace Kivo
