#pragma once
// A 256-entry palette for 8-bit palettized surfaces and textures.
#include "platform/dx/DxResult.h"
#include "platform/surface/RefCounted.h"
#include "platform/surface/SurfaceDesc.h"

namespace plat {

class Palette : public RefCounted {
public:
    Palette(uint32_t caps, const PaletteEntry* entries);

    HRESULT GetEntries(uint32_t start, uint32_t count, PaletteEntry* out) const;
    HRESULT SetEntries(uint32_t start, uint32_t count, const PaletteEntry* in);
    uint32_t Caps() const { return mCaps; }
    // Entry as 0xAARRGGBB, the flags byte serving as alpha for palettes made with DDPCAPS_ALPHA.
    uint32_t ARGB(uint8_t index) const;

private:
    uint32_t mCaps;
    PaletteEntry mEntries[256];
};

} // namespace plat
