#pragma once
// A DirectDraw-style surface in CPU memory: pixels in a pixel format with a row pitch, locking,
// blits with source colour key and nearest-pixel stretching, colour keys, clipper, palette and
// a flip chain.
#include "platform/dx/DxResult.h"
#include "platform/surface/RefCounted.h"
#include "platform/surface/SurfaceDesc.h"

#include <memory>
#include <vector>

namespace plat {

struct DisplayState;
class Clipper;
class Palette;

class Surface : public RefCounted {
public:
    Surface(std::shared_ptr<DisplayState> display, int width, int height, uint32_t caps, uint32_t caps2,
            const PixelFormat& format);

    HRESULT Lock(const SurfaceRect* rect, SurfaceDesc* desc, uint32_t flags);
    HRESULT Unlock(const SurfaceRect* rect = nullptr);
    HRESULT Blt(const SurfaceRect* dest, Surface* source, const SurfaceRect* sourceRect, uint32_t flags,
                const BltFx* fx = nullptr);
    HRESULT Flip(Surface* override = nullptr, uint32_t flags = DDFLIP_WAIT);
    HRESULT GetAttachedSurface(uint32_t caps, Surface** out);
    HRESULT GetSurfaceDesc(SurfaceDesc* desc) const;
    HRESULT SetColorKey(uint32_t flags, const ColorKey* key);
    HRESULT GetColorKey(uint32_t flags, ColorKey* key) const;
    HRESULT SetClipper(Clipper* clipper);
    HRESULT SetPalette(Palette* palette);
    Palette* GetPalette() const { return mPalette; }
    HRESULT IsLost() const { return mLost ? DDERR_SURFACELOST : DD_OK; }
    HRESULT Restore();

    // Test and platform hooks.
    void MarkLost() { mLost = true; }
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    int Pitch() const { return mPitch; }
    uint32_t Caps() const { return mCaps; }
    const PixelFormat& Format() const { return mFormat; }
    bool IsLocked() const { return mLockCount > 0; }
    const uint8_t* Row(int y) const { return mBits.data() + size_t(y) * mPitch; }
    uint8_t* Row(int y) { return mBits.data() + size_t(y) * mPitch; }
    // Pixel as 0xAARRGGBB (palettized surfaces through their palette), for tests and presentation.
    uint32_t ReadARGB(int x, int y) const;
    uint32_t ReadNative(int x, int y) const;
    void WriteNative(int x, int y, uint32_t v);
    uint64_t Bytes() const { return mBits.size(); }

protected:
    ~Surface() override;

private:
    friend class DirectDraw;
    void Attach(Surface* back);
    void Changed();
    bool HasKey() const { return mHasKey; }

    std::shared_ptr<DisplayState> mDisplay;
    int mWidth, mHeight, mPitch;
    uint32_t mCaps, mCaps2;
    PixelFormat mFormat;
    std::vector<uint8_t> mBits;
    int mLockCount = 0;
    bool mLockWrites = false;
    bool mLost = false;
    bool mHasKey = false;
    ColorKey mKey;
    Clipper* mClipper = nullptr;
    Palette* mPalette = nullptr;
    Surface* mBackBuffer = nullptr; // owned reference: the next surface of the flip chain
    bool mCountsVideoMemory = false;
};

} // namespace plat
