#pragma once
// Pixel formats of surfaces and textures, described by bit masks as the display interfaces do,
// with the conversions every consumer of surface memory needs.
#include <cstdint>

namespace plat {

enum : uint32_t {
    DDPF_ALPHAPIXELS = 0x1,
    DDPF_PALETTEINDEXED8 = 0x20,
    DDPF_RGB = 0x40,
};

struct PixelFormat {
    uint32_t flags = 0;
    uint32_t bits = 0;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;

    bool operator==(const PixelFormat& o) const
    {
        return flags == o.flags && bits == o.bits && redMask == o.redMask && greenMask == o.greenMask &&
            blueMask == o.blueMask && alphaMask == o.alphaMask;
    }
    bool operator!=(const PixelFormat& o) const { return !(*this == o); }
    uint32_t BytesPerPixel() const { return (bits + 7) / 8; }
    bool IsPalettized() const { return (flags & DDPF_PALETTEINDEXED8) != 0; }

    static PixelFormat XRGB8888() { return {DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0}; }
    static PixelFormat XBGR8888() { return {DDPF_RGB, 32, 0xFF, 0xFF00, 0xFF0000, 0}; }
    static PixelFormat RGB565() { return {DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0}; }
    static PixelFormat BGR565() { return {DDPF_RGB, 16, 0x1F, 0x7E0, 0xF800, 0}; }
    static PixelFormat RGB555() { return {DDPF_RGB, 16, 0x7C00, 0x3E0, 0x1F, 0}; }
    static PixelFormat RGB888() { return {DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0}; }
    static PixelFormat A8R8G8B8() { return {DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}; }
    static PixelFormat A4R4G4B4() { return {DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0xF00, 0xF0, 0xF, 0xF000}; }
    static PixelFormat P8() { return {DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0}; }
};

// Reads and writes one pixel of 1 to 4 bytes (little-endian memory).
inline uint32_t LoadPixel(const uint8_t* p, uint32_t bpp)
{
    switch (bpp) {
    case 4: return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    case 2: return p[0] | uint32_t(p[1]) << 8;
    case 1: return p[0];
    default: return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
}
inline void StorePixel(uint8_t* p, uint32_t bpp, uint32_t v)
{
    p[0] = uint8_t(v);
    if (bpp > 1)
        p[1] = uint8_t(v >> 8);
    if (bpp > 2)
        p[2] = uint8_t(v >> 16);
    if (bpp > 3)
        p[3] = uint8_t(v >> 24);
}

// A channel mask expanded to 8 bits by repeating its top bits, so full fields read as 255.
uint32_t ExpandChannel(uint32_t v, uint32_t mask);
// Native pixel to 0xAARRGGBB; formats without an alpha mask read as opaque.
uint32_t NativeToARGB(uint32_t v, const PixelFormat& pf);
// 0xAARRGGBB to a native pixel, keeping the top bits of each channel.
uint32_t ARGBToNative(uint32_t argb, const PixelFormat& pf);

} // namespace plat
