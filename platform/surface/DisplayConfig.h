#pragma once
// The display hardware that the surface layer stands in for: desktop, modes, video memory,
// refresh rate, adapter identity and 3D capabilities. One process-wide instance, read when a
// DirectDraw object is made; tests change it to fake other machines.
#include "platform/dx/DxResult.h"
#include "platform/surface/PixelFormat.h"
#include "platform/surface/SurfaceDesc.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace plat {

struct Device3DCaps {
    bool available = true;
    uint32_t minTextureWidth = 1, minTextureHeight = 1;
    uint32_t maxTextureWidth = 2048, maxTextureHeight = 2048;
    uint32_t maxTextureAspectRatio = 0; // 0: no limit told
    bool alphaPalette = false;          // D3DPTEXTURECAPS_ALPHAPALETTE
    std::vector<PixelFormat> textureFormats{PixelFormat::A8R8G8B8(), PixelFormat::A4R4G4B4(), PixelFormat::RGB565()};
};

struct DisplayConfig {
    int desktopWidth = 1024, desktopHeight = 768;
    PixelFormat desktopFormat = PixelFormat::XRGB8888();
    PixelFormat format16 = PixelFormat::RGB565(); // what a 16-bit display mode gives
    PixelFormat format32 = PixelFormat::XRGB8888();
    uint32_t videoMemoryBytes = 64u << 20;
    int monitorHz = 60;        // below 0: the query fails
    int pitchPaddingBytes = 0; // extra bytes per row, so code that ignores the pitch shows it
    DeviceIdentifier identifier = DefaultIdentifier();
    Device3DCaps caps3D;
    // Calls that fail with the given code: "CreateSurface:Primary", "CreateSurface:Offscreen",
    // "CreateSurface:Texture", "CreateClipper", "SetCooperativeLevel:Exclusive",
    // "SetDisplayMode", "GetAttachedSurface", "Flip", "CreateDevice", "QueryDirect3D",
    // "GetAvailableVidMem", "GetDeviceIdentifier".
    std::map<std::string, HRESULT> failures;

    static DeviceIdentifier DefaultIdentifier();
    HRESULT FailureOf(const std::string& call) const
    {
        auto it = failures.find(call);
        return it == failures.end() ? DD_OK : it->second;
    }
};

DisplayConfig& CurrentDisplayConfig();

} // namespace plat
