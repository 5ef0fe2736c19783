/*
 * Keeps one surface's pixels in a byte buffer whose rows lie mPitch bytes apart, with locking,
 * blits, flips, color keys and clipper and palette attachment working on that buffer. The surface
 * shares DisplayState with its DirectDraw object: Unlock after a writing lock, Blt and Flip call
 * Changed, which sets primaryChanged only when this surface is the display's primary. Clipper,
 * palette and back buffer are held as references and released by the destructor, which also clears
 * the primary pointer when it points here.
 */
#include "platform/surface/Surface.h"

#include "platform/surface/Clipper.h"
#include "platform/surface/DisplayState.h"
#include "platform/surface/Palette.h"

#include <algorithm>
#include <cstring>

namespace plat {

namespace {
// Bytes per row: width 3 at 24 bits is 9 bytes, rounded up to 12, then pitchPaddingBytes added;
// the 64-bit product keeps wide rows from overflowing before the divide.
int RowPitch(int width, const PixelFormat& f, int padding)
{
    int bytes = int((int64_t(width) * f.bits + 7) / 8);
    return ((bytes + 3) & ~3) + padding; // rows start on 4-byte boundaries, as display memory does
}
// True when the rectangle is non-empty and lies within w × h, right and bottom being exclusive.
bool Inside(const SurfaceRect& r, int w, int h)
{
    return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h && r.left < r.right && r.top < r.bottom;
}
} // namespace

// The pitch reads the padding through mDisplay and mBits is sized from mPitch, so these
// initializers rely on mDisplay, then mPitch, being declared before mBits.
Surface::Surface(std::shared_ptr<DisplayState> display, int width, int height, uint32_t caps, uint32_t caps2,
                 const PixelFormat& format)
    : mDisplay(std::move(display)), mWidth(width), mHeight(height),
      mPitch(RowPitch(width, format, mDisplay->config.pitchPaddingBytes)), mCaps(caps), mCaps2(caps2), mFormat(format),
      mBits(size_t(mPitch) * height)
{
}

Surface::~Surface()
{
    // Clearing the pointer makes Primary() report null rather than a deleted surface.
    if (mDisplay->primary == this)
        mDisplay->primary = nullptr;
    if (mCountsVideoMemory)
        mDisplay->videoMemoryUsed -= mBits.size();
    SafeRelease(mBackBuffer);
    SafeRelease(mClipper);
    SafeRelease(mPalette);
}

// No AddRef: the reference passed in becomes this surface's and the destructor releases it.
void Surface::Attach(Surface* back)
{
    mBackBuffer = back;
}

void Surface::Changed()
{
    if (mDisplay->primary == this)
        mDisplay->primaryChanged = true;
}

// Nested locks are counted; Blt and Flip refuse while the count is above zero, so the returned
// pointer's buffer is not written or swapped under the caller.
HRESULT Surface::Lock(const SurfaceRect* rect, SurfaceDesc* desc, uint32_t flags)
{
    if (!desc)
        return DDERR_INVALIDPARAMS;
    if (mLost)
        return DDERR_SURFACELOST;
    size_t offset = 0;
    if (rect) {
        if (!Inside(*rect, mWidth, mHeight))
            return DDERR_INVALIDRECT;
        // Example: top 2, left 3 on a 16-bit surface with pitch 64 gives offset 2 × 64 + 3 × 2 =
        // 134.
        offset = size_t(rect->top) * mPitch + size_t(rect->left) * mFormat.BytesPerPixel();
    }
    GetSurfaceDesc(desc);
    desc->flags |= DDSD_LPSURFACE;
    desc->surface = mBits.data() + offset;
    if (!(flags & DDLOCK_READONLY))
        mLockWrites = true;
    ++mLockCount;
    return DD_OK;
}

// The rectangle is ignored; when the count returns to zero after any writing lock, the display is
// marked changed once.
HRESULT Surface::Unlock(const SurfaceRect*)
{
    if (mLockCount == 0)
        return DDERR_NOTLOCKED;
    if (--mLockCount == 0) {
        if (mLockWrites)
            Changed();
        mLockWrites = false;
    }
    return DD_OK;
}

uint32_t Surface::ReadNative(int x, int y) const
{
    // x and y are not checked and must lie inside the surface.
    return LoadPixel(Row(y) + size_t(x) * mFormat.BytesPerPixel(), mFormat.BytesPerPixel());
}

void Surface::WriteNative(int x, int y, uint32_t v)
{
    StorePixel(Row(y) + size_t(x) * mFormat.BytesPerPixel(), mFormat.BytesPerPixel(), v);
}

uint32_t Surface::ReadARGB(int x, int y) const
{
    uint32_t v = ReadNative(x, y);
    // A palettized surface without a palette reads as opaque black.
    if (mFormat.IsPalettized())
        return mPalette ? mPalette->ARGB(uint8_t(v)) : 0xFF000000;
    return NativeToARGB(v, mFormat);
}

HRESULT Surface::Blt(const SurfaceRect* dest, Surface* source, const SurfaceRect* sourceRect, uint32_t flags,
                     const BltFx* fx)
{
    if (mLost || (source && source->mLost))
        return DDERR_SURFACELOST;
    if (mLockCount > 0 || (source && source->mLockCount > 0))
        return DDERR_SURFACEBUSY;
    // A null destination means the whole surface.
    SurfaceRect d = dest ? *dest : SurfaceRect{0, 0, mWidth, mHeight};
    if (d.left >= d.right || d.top >= d.bottom)
        return DDERR_INVALIDRECT;
    // A clipper limits the picture to the window; without one the rectangle must fit.
    SurfaceRect c = d;
    // Only the clipped rectangle c is written, while d keeps its size, so scaling and source
    // offsets still follow the uncut rectangle; a rectangle wholly outside succeeds doing nothing.
    if (mClipper) {
        c.left = std::max(c.left, 0);
        c.top = std::max(c.top, 0);
        c.right = std::min(c.right, mWidth);
        c.bottom = std::min(c.bottom, mHeight);
        if (c.left >= c.right || c.top >= c.bottom)
            return DD_OK;
    } else if (!Inside(d, mWidth, mHeight)) {
        return DDERR_INVALIDRECT;
    }
    const uint32_t dbpp = mFormat.BytesPerPixel();

    // The fill colour is stored as a native pixel with no conversion, and any source is ignored.
    if (flags & DDBLT_COLORFILL) {
        if (!fx)
            return DDERR_INVALIDPARAMS;
        for (int y = c.top; y < c.bottom; ++y)
            for (int x = c.left; x < c.right; ++x)
                StorePixel(Row(y) + size_t(x) * dbpp, dbpp, fx->fillColor);
        Changed();
        return DD_OK;
    }
    if (!source)
        return DDERR_INVALIDPARAMS;
    SurfaceRect s = sourceRect ? *sourceRect : SurfaceRect{0, 0, source->mWidth, source->mHeight};
    if (!Inside(s, source->mWidth, source->mHeight))
        return DDERR_INVALIDRECT;
    const bool keyed = (flags & DDBLT_KEYSRC) != 0;
    // The key range is compared with the source's raw native values, before any format conversion.
    if (keyed && !source->mHasKey)
        return DDERR_NOCOLORKEY;

    // A blit within one surface reads from a copy, so overlapping rectangles come out right.
    std::vector<uint8_t> copy;
    const uint8_t* srcBits = source->mBits.data();
    if (source == this) {
        copy = mBits;
        srcBits = copy.data();
    }
    const int sw = s.Width(), sh = s.Height(), dw = d.Width(), dh = d.Height();
    const uint32_t sbpp = source->mFormat.BytesPerPixel();
    const bool sameFormat = source->mFormat == mFormat;
    const bool unscaled = sw == dw && sh == dh;

    for (int y = c.top; y < c.bottom; ++y) {
        // Scaled rows sample at pixel centres: source height 4 onto destination height 8 maps row
        // 3 to (2 × 3 + 1) × 4 / 16 = 1.
        int sy = unscaled ? s.top + (y - d.top) : s.top + int((int64_t(2 * (y - d.top) + 1) * sh) / (2 * dh));
        const uint8_t* srow = srcBits + size_t(sy) * source->mPitch;
        uint8_t* drow = Row(y);
        // Same size, same format and no key: one copy per row, the source column shifted by c.left
        // - d.left to follow left clipping.
        if (unscaled && sameFormat && !keyed) {
            std::memmove(drow + size_t(c.left) * dbpp, srow + size_t(s.left + c.left - d.left) * sbpp,
                         size_t(c.right - c.left) * dbpp);
            continue;
        }
        for (int x = c.left; x < c.right; ++x) {
            int sx = unscaled ? s.left + (x - d.left) : s.left + int((int64_t(2 * (x - d.left) + 1) * sw) / (2 * dw));
            uint32_t v = LoadPixel(srow + size_t(sx) * sbpp, sbpp);
            // Pixels whose value lies in the key's low to high range, both ends included, leave
            // the destination unchanged.
            if (keyed && v >= source->mKey.low && v <= source->mKey.high)
                continue;
            if (!sameFormat) {
                // Differing formats go through 0xAARRGGBB; a palettized source without a palette
                // gives opaque black.
                uint32_t argb = source->mFormat.IsPalettized()
                    ? (source->mPalette ? source->mPalette->ARGB(uint8_t(v)) : 0xFF000000)
                    : NativeToARGB(v, source->mFormat);
                v = ARGBToNative(argb, mFormat);
            }
            StorePixel(drow + size_t(x) * dbpp, dbpp, v);
        }
    }
    Changed();
    return DD_OK;
}

HRESULT Surface::Flip(Surface* override, uint32_t)
{
    if (mLost)
        return DDERR_SURFACELOST;
    // Checked after the lost test, so a lost surface still reports DDERR_SURFACELOST.
    HRESULT injected = mDisplay->config.FailureOf("Flip");
    if (Failed(injected))
        return injected;
    // An override surface replaces the attached back buffer; either way this surface needs
    // DDSCAPS_FLIP.
    Surface* back = override ? override : mBackBuffer;
    if (!back || !(mCaps & DDSCAPS_FLIP))
        return DDERR_NOTFLIPPABLE;
    if (mLockCount > 0 || back->mLockCount > 0)
        return DDERR_SURFACEBUSY;
    // Only the pixel buffers are exchanged: both objects stay valid, keep their own descriptions
    // and each now holds the other's pixels.
    mBits.swap(back->mBits);
    Changed();
    return DD_OK;
}

HRESULT Surface::GetAttachedSurface(uint32_t caps, Surface** out)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    // out is already null here, so an injected failure or a missing back buffer leaves the caller
    // with null.
    HRESULT injected = mDisplay->config.FailureOf("GetAttachedSurface");
    if (Failed(injected))
        return injected;
    if (!mBackBuffer || !(caps & DDSCAPS_BACKBUFFER))
        return DDERR_NOTFOUND;
    // The caller receives its own reference and must Release it.
    mBackBuffer->AddRef();
    *out = mBackBuffer;
    return DD_OK;
}

HRESULT Surface::GetSurfaceDesc(SurfaceDesc* desc) const
{
    if (!desc)
        return DDERR_INVALIDPARAMS;
    *desc = SurfaceDesc{};
    // The source-key flag is reported only while a key is set; backBufferCount is 1 or 0, as one
    // back buffer at most is attached.
    desc->flags =
        DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | (mHasKey ? uint32_t(DDSD_CKSRCBLT) : 0u);
    desc->width = mWidth;
    desc->height = mHeight;
    desc->pitch = mPitch;
    desc->caps = mCaps;
    desc->caps2 = mCaps2;
    desc->pixelFormat = mFormat;
    desc->srcColorKey = mKey;
    desc->backBufferCount = mBackBuffer ? 1 : 0;
    return DD_OK;
}

HRESULT Surface::SetColorKey(uint32_t flags, const ColorKey* key)
{
    if (!(flags & DDCKEY_SRCBLT))
        return DDERR_UNSUPPORTED;
    // A null key removes the key, so later keyed blits fail with DDERR_NOCOLORKEY.
    mHasKey = key != nullptr;
    mKey = key ? *key : ColorKey{};
    return DD_OK;
}

HRESULT Surface::GetColorKey(uint32_t flags, ColorKey* key) const
{
    if (!(flags & DDCKEY_SRCBLT) || !key)
        return DDERR_INVALIDPARAMS;
    if (!mHasKey)
        return DDERR_NOCOLORKEY;
    *key = mKey;
    return DD_OK;
}

HRESULT Surface::SetClipper(Clipper* clipper)
{
    // AddRef before releasing the old clipper, so setting the same one again does not delete it in
    // between.
    if (clipper)
        clipper->AddRef();
    SafeRelease(mClipper);
    mClipper = clipper;
    return DD_OK;
}

HRESULT Surface::SetPalette(Palette* palette)
{
    // Only palettized formats take a palette; null detaches the current one on any format.
    if (palette && !mFormat.IsPalettized())
        return DDERR_INVALIDPIXELFORMAT;
    if (palette)
        palette->AddRef();
    SafeRelease(mPalette);
    mPalette = palette;
    return DD_OK;
}

// Only the lost flag is cleared; the pixels are neither cleared nor reloaded.
HRESULT Surface::Restore()
{
    mLost = false;
    return DD_OK;
}

} // namespace plat
