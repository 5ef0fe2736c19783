/*
 * Holds 256 palette entries, copied in when the palette is made and then read or changed by index
 * range; surfaces turn an 8-bit index into 0xAARRGGBB through ARGB when they read or convert
 * palettized pixels.
 */
#include "platform/surface/Palette.h"

namespace plat {

Palette::Palette(uint32_t caps, const PaletteEntry* entries) : mCaps(caps)
{
    // A non-null entries must hold all 256 entries; null sets every entry to PaletteEntry{}.
    for (int i = 0; i < 256; ++i)
        mEntries[i] = entries ? entries[i] : PaletteEntry{};
}

HRESULT Palette::GetEntries(uint32_t start, uint32_t count, PaletteEntry* out) const
{
    // Checking count against 256 - start rather than start + count cannot wrap around.
    if (!out || start > 256 || count > 256 - start)
        return DDERR_INVALIDPARAMS;
    for (uint32_t i = 0; i < count; ++i)
        out[i] = mEntries[start + i];
    return DD_OK;
}

HRESULT Palette::SetEntries(uint32_t start, uint32_t count, const PaletteEntry* in)
{
    if (!in || start > 256 || count > 256 - start)
        return DDERR_INVALIDPARAMS;
    for (uint32_t i = 0; i < count; ++i)
        mEntries[start + i] = in[i];
    return DD_OK;
}

uint32_t Palette::ARGB(uint8_t index) const
{
    const PaletteEntry& e = mEntries[index];
    uint32_t a = (mCaps & DDPCAPS_ALPHA) ? e.flags : 0xFF;
    return a << 24 | uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
}

} // namespace plat
