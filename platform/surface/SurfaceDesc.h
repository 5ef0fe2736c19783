#pragma once
// Descriptions, flags and small records of the surface interfaces, with the flag values the
// display interfaces use so that code written against them reads the same.
#include "platform/surface/PixelFormat.h"

#include <cstdint>

namespace plat {

enum : uint32_t { // description fields present
    DDSD_CAPS = 0x1,
    DDSD_HEIGHT = 0x2,
    DDSD_WIDTH = 0x4,
    DDSD_PITCH = 0x8,
    DDSD_BACKBUFFERCOUNT = 0x20,
    DDSD_LPSURFACE = 0x800,
    DDSD_PIXELFORMAT = 0x1000,
    DDSD_CKSRCBLT = 0x10000,
};

enum : uint32_t { // capabilities
    DDSCAPS_BACKBUFFER = 0x4,
    DDSCAPS_COMPLEX = 0x8,
    DDSCAPS_FLIP = 0x10,
    DDSCAPS_FRONTBUFFER = 0x20,
    DDSCAPS_OFFSCREENPLAIN = 0x40,
    DDSCAPS_PRIMARYSURFACE = 0x200,
    DDSCAPS_SYSTEMMEMORY = 0x800,
    DDSCAPS_TEXTURE = 0x1000,
    DDSCAPS_3DDEVICE = 0x2000,
    DDSCAPS_VIDEOMEMORY = 0x4000,
};
enum : uint32_t { DDSCAPS2_TEXTUREMANAGE = 0x10, DDSCAPS2_D3DTEXTUREMANAGE = 0x20000 };

enum : uint32_t { // Lock
    DDLOCK_WAIT = 0x1,
    DDLOCK_READONLY = 0x10,
    DDLOCK_WRITEONLY = 0x20,
};

enum : uint32_t { // Blt
    DDBLT_COLORFILL = 0x400,
    DDBLT_KEYSRC = 0x8000,
    DDBLT_WAIT = 0x1000000,
};

enum : uint32_t { DDFLIP_WAIT = 0x1 };
enum : uint32_t { DDCKEY_SRCBLT = 0x8 };
enum : uint32_t { DDSCL_FULLSCREEN = 0x1, DDSCL_NORMAL = 0x8, DDSCL_EXCLUSIVE = 0x10 };
enum : uint32_t { DDWAITVB_BLOCKBEGIN = 0x1 };
enum : uint32_t { DDPCAPS_8BIT = 0x4, DDPCAPS_ALLOW256 = 0x40, DDPCAPS_ALPHA = 0x80000 };

// Window-style rectangle: right and bottom are exclusive.
struct SurfaceRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

struct ColorKey {
    uint32_t low = 0, high = 0;
};

struct SurfaceDesc {
    uint32_t flags = 0;
    int32_t width = 0, height = 0;
    int32_t pitch = 0;
    uint32_t backBufferCount = 0;
    uint32_t caps = 0, caps2 = 0;
    PixelFormat pixelFormat;
    ColorKey srcColorKey;
    void* surface = nullptr; // first pixel, while locked
};

struct BltFx {
    uint32_t fillColor = 0;
};

// Identity of the display adapter, as the 3D test reads it.
struct DeviceIdentifier {
    char driver[512] = {};
    char description[512] = {};
    uint8_t guid[16] = {};
};

struct PaletteEntry {
    uint8_t red = 0, green = 0, blue = 0, flags = 0;
};

} // namespace plat
