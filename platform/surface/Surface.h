#pragma once
// A DirectDraw-style surface in CPU memory: pixels in a pixel format with a row pitch, locking,
// blits with source colour key and nearest-pixel stretching, colour keys, clipper, palette and
// a flip chain.
#include "platform/surface/DxResult.h"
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

    HResult Lock(const SurfaceRect* rect, SurfaceDesc* desc, uint32_t flags);
    HResult Unlock(const SurfaceRect* rect = nullptr);
    HResult Blt(const SurfaceRect* dest, Surface* source, const SurfaceRect* sourceRect, uint32_t flags,
                const BltFx* fx = nullptr);
    HResult Flip(Surface* override = nullptr, uint32_t flags = DDFLIP_WAIT);
    HResult GetAttachedSurface(uint32_t caps, Surface** out);
    HResult GetSurfaceDesc(SurfaceDesc* desc) const;
    HResult SetColorKey(uint32_t flags, const ColorKey* key);
    HResult GetColorKey(uint32_t flags, ColorKey* key) const;
    HResult SetClipper(Clipper* clipper);
    HResult SetPalette(Palette* palette);
    Palette* GetPalette() const { return mPalette; }
    HResult IsLost() const { return mLost ? DDERR_SURFACELOST : DD_OK; }
    HResult Restore();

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
