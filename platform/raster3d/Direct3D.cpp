/*
 * Hands out Direct3D objects for a DirectDraw object and, from them, software 3D devices on
 * surfaces that carry the 3D-device capability. Each entry point checks its pointer arguments,
 * then asks the configuration for an injected failure under its own name, then checks
 * capabilities. A configured failure is therefore returned before any capability check and before
 * anything is allocated. A process-wide recording flag, set through RecordDeviceCommands, is read
 * as each device is created.
 */
#include "platform/raster3d/Direct3D.h"

#include <atomic>

namespace plat {

namespace {
std::atomic<bool> gRecord{false};
}

void RecordDeviceCommands(bool on)
{
    gRecord = on;
}

// Keeps its own copy of the display configuration, so later changes to the DirectDraw object's
// configuration do not reach it.
Direct3D::Direct3D(const DisplayConfig& config) : mConfig(config) { }

HRESULT QueryDirect3D(DirectDraw* dd, Direct3D** out)
{
    if (!dd || !out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    HRESULT injected = dd->Config().FailureOf("QueryDirect3D");
    if (Failed(injected))
        return injected;
    if (!dd->Config().caps3D.available)
        return DDERR_UNSUPPORTED;
    *out = new Direct3D(dd->Config());
    return DD_OK;
}

HRESULT Direct3D::CreateDevice(Surface* target, Device3D** out)
{
    if (!out || !target)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    HRESULT injected = mConfig.FailureOf("CreateDevice");
    if (Failed(injected))
        return injected;
    if (!(target->Caps() & DDSCAPS_3DDEVICE))
        return DDERR_INVALIDCAPS;
    // Only 16- and 32-bit targets are accepted; for example, an 8-bit or 24-bit surface gets
    // DDERR_INVALIDPIXELFORMAT.
    if (target->Format().bits != 16 && target->Format().bits != 32)
        return DDERR_INVALIDPIXELFORMAT;
    const Device3DCaps& c = mConfig.caps3D;
    DeviceDesc desc;
    desc.minTextureWidth = c.minTextureWidth;
    desc.minTextureHeight = c.minTextureHeight;
    desc.maxTextureWidth = c.maxTextureWidth;
    desc.maxTextureHeight = c.maxTextureHeight;
    desc.maxTextureAspectRatio = c.maxTextureAspectRatio;
    // The alpha-palette flag is the only triangle texture cap reported; without it the caps are 0.
    desc.triTextureCaps = c.alphaPalette ? uint32_t(D3DPTEXTURECAPS_ALPHAPALETTE) : 0u;
    *out = new Device3D(target, desc, c.textureFormats, gRecord);
    return DD_OK;
}

HRESULT Direct3D::EnumTextureFormats(const std::function<bool(const PixelFormat&)>& callback) const
{
    if (!callback)
        return DDERR_INVALIDPARAMS;
    for (const PixelFormat& f : mConfig.caps3D.textureFormats)
        if (!callback(f))
            break;
    return DD_OK;
}

} // namespace plat
