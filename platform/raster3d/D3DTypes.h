#pragma once
// States, primitive kinds, the pre-transformed vertex and the capability record of the software
// 3D device, with the numbers Direct3D 7 gives them.
#include <cstdint>
#include <type_traits>

namespace plat {

enum : uint32_t { // render states
    D3DRENDERSTATE_ZENABLE = 7,
    D3DRENDERSTATE_ZWRITEENABLE = 14,
    D3DRENDERSTATE_SRCBLEND = 19,
    D3DRENDERSTATE_DESTBLEND = 20,
    D3DRENDERSTATE_CULLMODE = 22,
    D3DRENDERSTATE_DITHERENABLE = 26,
    D3DRENDERSTATE_ALPHABLENDENABLE = 27,
    D3DRENDERSTATE_SPECULARENABLE = 29,
    D3DRENDERSTATE_LIGHTING = 137,
    kRenderStateCount = 256,
};

enum : uint32_t { // blend factors
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
};

enum : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };

enum : uint32_t { // texture stage states
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_ADDRESS = 12,
    D3DTSS_ADDRESSU = 13,
    D3DTSS_ADDRESSV = 14,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
    kStageStateCount = 32,
};

enum : uint32_t { D3DTOP_DISABLE = 1, D3DTOP_SELECTARG1 = 2, D3DTOP_SELECTARG2 = 3, D3DTOP_MODULATE = 4 };
enum : uint32_t { D3DTA_DIFFUSE = 0, D3DTA_CURRENT = 1, D3DTA_TEXTURE = 2 };
enum : uint32_t { D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR = 2, D3DTADDRESS_CLAMP = 3 };
enum : uint32_t { D3DTFG_POINT = 1, D3DTFG_LINEAR = 2 }; // also the minification values
enum : uint32_t { D3DTFP_NONE = 1, D3DTFP_POINT = 2, D3DTFP_LINEAR = 3 };

enum : uint32_t { // primitive kinds
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

enum : uint32_t {
    D3DFVF_XYZRHW = 0x4,
    D3DFVF_DIFFUSE = 0x40,
    D3DFVF_SPECULAR = 0x80,
    D3DFVF_TEX1 = 0x100,
    kTLVertexFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1, // 0x1C4
};

enum : uint32_t { D3DCLEAR_TARGET = 1 };
enum : uint32_t { D3DDP_WAIT = 1 };
enum : uint32_t { D3DPTEXTURECAPS_ALPHAPALETTE = 0x80 };

// The pre-transformed, lit vertex: position in pixels (pixel centres on whole numbers), z and
// rhw unused, colours 0xAARRGGBB, one texture coordinate pair.
struct TLVertex {
    float x = 0, y = 0, z = 0, rhw = 1;
    uint32_t diffuse = 0, specular = 0;
    float u = 0, v = 0;
};
static_assert(sizeof(TLVertex) == 32, "the vertex layout is 32 bytes");
static_assert(std::is_standard_layout<TLVertex>::value, "vertices are handed over as raw memory");

struct Viewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0, maxZ = 1;
};

struct DeviceDesc {
    uint32_t minTextureWidth = 0, minTextureHeight = 0;
    uint32_t maxTextureWidth = 0, maxTextureHeight = 0;
    uint32_t maxTextureAspectRatio = 0;
    uint32_t triTextureCaps = 0;
};

} // namespace plat
