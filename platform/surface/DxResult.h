#pragma once
// Result codes of the display services, with the numbers the DirectX interfaces use, so that
// logs, the registry's "RuntimeError" and tests speak the numbers players' reports carry.
#include <cstdint>

namespace plat {

using HResult = int32_t;

constexpr HResult MakeDDResult(uint32_t code) { return static_cast<HResult>(0x88760000u + code); }

constexpr HResult DD_OK = 0;
constexpr HResult DDERR_GENERIC = static_cast<HResult>(0x80004005u);
constexpr HResult DDERR_UNSUPPORTED = static_cast<HResult>(0x80004001u);
constexpr HResult DDERR_OUTOFMEMORY = static_cast<HResult>(0x8007000Eu);
constexpr HResult DDERR_INVALIDPARAMS = static_cast<HResult>(0x80070057u);
constexpr HResult DDERR_INVALIDCAPS = MakeDDResult(100);
constexpr HResult DDERR_INVALIDMODE = MakeDDResult(140);
constexpr HResult DDERR_INVALIDOBJECT = MakeDDResult(130);
constexpr HResult DDERR_INVALIDPIXELFORMAT = MakeDDResult(145);
constexpr HResult DDERR_INVALIDRECT = MakeDDResult(150);
constexpr HResult DDERR_NOCLIPLIST = MakeDDResult(205);
constexpr HResult DDERR_NOCOLORKEY = MakeDDResult(215);
constexpr HResult DDERR_NOEXCLUSIVEMODE = MakeDDResult(225);
constexpr HResult DDERR_NOTFOUND = MakeDDResult(255);
constexpr HResult DDERR_NOTFLIPPABLE = MakeDDResult(360);
constexpr HResult DDERR_OUTOFVIDEOMEMORY = MakeDDResult(380);
constexpr HResult DDERR_SURFACEBUSY = MakeDDResult(430);
constexpr HResult DDERR_SURFACELOST = MakeDDResult(450);
constexpr HResult DDERR_UNSUPPORTEDMODE = MakeDDResult(590);
constexpr HResult DDERR_VERTICALBLANKINPROGRESS = MakeDDResult(537);
constexpr HResult DDERR_WASSTILLDRAWING = MakeDDResult(540);
constexpr HResult DDERR_NOTLOCKED = MakeDDResult(584);
constexpr HResult DDERR_EXCLUSIVEMODEALREADYSET = MakeDDResult(581);
constexpr HResult DDERR_PRIMARYSURFACEALREADYEXISTS = MakeDDResult(564);
constexpr HResult DDERR_NOTINITIALIZED = static_cast<HResult>(0x800401F0u); // CO_E_NOTINITIALIZED
constexpr HResult D3DERR_SCENE_IN_SCENE = MakeDDResult(730);
constexpr HResult D3DERR_SCENE_NOT_IN_SCENE = MakeDDResult(731);
constexpr HResult D3DERR_SCENE_END_FAILED = MakeDDResult(733);

inline bool Failed(HResult hr) { return hr < 0; }

// The symbolic name of a code ("DDERR_SURFACELOST"); unknown codes give "Unknown Error".
const char* DisplayResultName(HResult hr);

} // namespace plat
