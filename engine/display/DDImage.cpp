/*
 * Keeps an image's pixels in the software array of MemoryImage, in a display surface in the
 * display's own format, or in both, and sends each drawing call to one of four back ends. A
 * drawing method first asks whether the image is the 3D device's draw surface, and if so the
 * driver's 3D interface draws. Next it asks whether the destination must stay in software (alpha,
 * transparency or a 3D driver). Otherwise it runs a surface routine through OnSurface, which drops
 * the software copies when the routine drew. The surface is built lazily from the software pixels
 * and released whenever those pixels change. Locks nest through mLockDepth, so BeginSurfaceAccess
 * and EndSurfaceAccess must pair.
 */
#include "engine/display/DDImage.h"

#include "engine/display/D3DInterface.h"
#include "engine/display/DDInterface.h"
#include "engine/graphics/ImageHost.h"
#include "platform/surface/DirectDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Kivo {

using namespace plat;

namespace {

// Driver for images built with the default constructor; while it is null those images have no
// driver, and CreateSurfaceFromBits declines them.
DDInterface* gDefaultDriver = nullptr;

// The host comes from the driver's application when that object is an ImageHost, and from the
// global host otherwise, including for a null driver.
ImageHost* HostOf(DDInterface* driver)
{
    ImageHost* host = driver ? dynamic_cast<ImageHost*>(driver->mApp) : nullptr;
    return host ? host : ImageHost::GetGlobal();
}

// Surface rectangles hold exclusive right and bottom edges: Rect(2,3,10,4) becomes {2,3,12,7}.
SurfaceRect ToSurfaceRect(const Rect& r)
{
    return SurfaceRect{r.mX, r.mY, r.mX + r.mWidth, r.mY + r.mHeight};
}

// ARGB to the surface format, keeping each channel's top bits.
uint32_t ToNative(uint32_t p, const NativeDisplay& d, const plat::PixelFormat& pf)
{
    // Each channel's top bits are moved to the display's shift, then masked. For 5/6/5 bits at
    // shifts 11/5/0, blue is p >> 3 masked to 0x1F, green is p >> 10 moved up 5 into 0x7E0, and
    // red is p >> 19 moved up 11 into 0xF800. The masks drop the alpha byte.
    return ((p >> (8 - d.mBlueBits)) << d.mBlueShift & pf.blueMask) |
        ((p >> (16 - d.mGreenBits)) << d.mGreenShift & pf.greenMask) |
        ((p >> (24 - d.mRedBits)) << d.mRedShift & pf.redMask);
}

// The software rasteriser's destination format code; 0 for 16-bit layouts it has no form for.
int LockedFormatCode(const plat::PixelFormat& pf)
{
    // Any 32-bit surface counts as 888. Among 16-bit layouts only the exact 565 and 555 masks are
    // known, and a zero result makes OnLockedBits skip the drawing.
    if (pf.bits == 32)
        return MemoryImage::Format888;
    if (pf.redMask == 0xF800 && pf.greenMask == 0x7E0 && pf.blueMask == 0x1F)
        return MemoryImage::Format565;
    if (pf.redMask == 0x7C00 && pf.greenMask == 0x3E0 && pf.blueMask == 0x1F)
        return MemoryImage::Format555;
    return 0;
}

} // namespace

void DDImage::SetDefaultDriver(DDInterface* driver)
{
    gDefaultDriver = driver;
}

DDInterface* DDImage::DefaultDriver()
{
    return gDefaultDriver;
}

// Registration with the driver happens in ResetSurfaceState, so every constructor, the copy one
// included, adds the image to its driver, and the destructor removes it.
DDImage::DDImage(DDInterface* driver) : MemoryImage(HostOf(driver)), mDDInterface(driver)
{
    ResetSurfaceState();
}

DDImage::DDImage() : DDImage(gDefaultDriver) { }

// ResetSurfaceState clears the surface fields first, then the memory pool and the surface wish are
// taken over. A source whose surface came from AttachSurface passes no wish.
DDImage::DDImage(const DDImage& other) : MemoryImage(other), mDDInterface(other.mDDInterface)
{
    ResetSurfaceState();
    mInVideoMemory = other.mInVideoMemory;
    mSurfaceWanted = other.mSurfaceWanted && !other.mSurfaceAdopted;
}

DDImage::~DDImage()
{
    // A surface still locked at destruction is unlocked once before release, whatever the nesting
    // depth.
    if (mSurface && mLockDepth > 0)
        mSurface->Unlock();
    SafeRelease(mSurface);
    if (mDDInterface)
        mDDInterface->RemoveImage(this);
}

void DDImage::ResetSurfaceState()
{
    mSurface = nullptr;
    if (mDDInterface)
        mDDInterface->AddImage(this);
    mSurfaceAdopted = mNoSoftwareAccess = mInVideoMemory = mSurfaceWanted = false;
    mLockDepth = 0;
}

bool DDImage::IsDrawnBy3D() const
{
    // True only when this image's surface is the very surface the driver's 3D mode draws into.
    // Then locking is refused and drawing calls go to the 3D interface.
    return mDDInterface && mDDInterface->mIs3D && mSurface && mSurface == mDDInterface->mDrawSurface;
}

Surface* DDImage::EnsureSurface()
{
    if (!mSurface)
        CreateSurfaceFromBits();
    return mSurface;
}

bool DDImage::PrepareSurface()
{
    return CreateSurfaceFromBits();
}

bool DDImage::CreateSurfaceFromBits()
{
    // An existing surface is kept as it is; it is rebuilt only after ReleaseSurface or
    // MarkBitsChanged cleared it.
    if (mSurface)
        return true;
    UpdateAlphaFlags();
    // An image flagged with alpha stays in software; only the transparency flag is carried, by a
    // colour key below. mSurfaceWanted is set only past these checks, so ApplyStorageFlags and
    // ReleaseSoftwareBits retry only for images that once qualified.
    if (mHasAlpha || !mDDInterface || mWidth <= 0 || mHeight <= 0)
        return false;
    mSurfaceWanted = true;
    // A palette form is turned into direct pixels first, because the fill below reads only mBits.
    if (HasPaletteForm())
        GetPixelBits();
    ScopedLock lock(mDDInterface->mCritSect);
    SurfaceDesc d;
    d.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    d.width = mWidth;
    d.height = mHeight;
    // mInVideoMemory, set by PlaceInVideoMemory or copied from another image, picks the memory
    // pool of the new surface.
    d.caps = mInVideoMemory ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;
    if (Failed(mDDInterface->CreateSurface(d, &mSurface))) {
        mSurface = nullptr;
        return false;
    }
    // BeginSurfaceAccess locks the new surface and fills mLockDesc with its pixel format, pitch
    // and address, which the fill below uses.
    if (!BeginSurfaceAccess()) {
        SafeRelease(mSurface); // an unfilled surface would show garbage
        return false;
    }
    const NativeDisplay& nd = *mDDInterface;
    const plat::PixelFormat& pf = mLockDesc.pixelFormat;
    uint8_t* base = static_cast<uint8_t*>(mLockDesc.surface);
    const int pitch = mLockDesc.pitch;
    const size_t count = size_t(mWidth) * mHeight;
    const uint32_t* bits = mBits;
    ColorKey key;
    // Sixteen-bit pixels are converted in a first pass, so the key can be checked against
    // converted values; conversion merges many ARGB colours into one.
    if (pf.bits == 16) {
        std::vector<uint16_t> converted(bits ? count : 0);
        uint32_t candidate = 0;
        bool found = false, clash = false;
        for (size_t i = 0; i < converted.size(); ++i) {
            converted[i] = uint16_t(ToNative(bits[i], nd, pf));
            // The key candidate is the converted colour of the first pixel with alpha below 255,
            // or 0 when there is none.
            if (!found && (bits[i] >> 24) < 255) {
                candidate = converted[i];
                found = true;
            }
        }
        // A clash is an opaque pixel that converts to the candidate, which the key would hide.
        // Each value used by a pixel with nonzero alpha is then marked, and the lowest unmarked
        // value becomes the key. If all 65536 are used, the clashing candidate stays.
        if (mHasTrans && bits) {
            for (size_t i = 0; i < count && !clash; ++i)
                clash = (bits[i] >> 24) == 255 && converted[i] == candidate;
            if (clash) {
                std::vector<bool> used(65536);
                for (size_t i = 0; i < count; ++i)
                    if (bits[i] >> 24)
                        used[converted[i]] = true;
                auto it = std::find(used.begin(), used.end(), false);
                if (it != used.end())
                    candidate = uint32_t(it - used.begin());
            }
        }
        if (bits)
            for (int y = 0; y < mHeight; ++y) {
                uint16_t* row = reinterpret_cast<uint16_t*>(base + size_t(y) * pitch);
                for (int x = 0; x < mWidth; ++x) {
                    size_t i = size_t(y) * mWidth + x;
                    // Each pixel with alpha below 255 is written as the key colour, so a
                    // source-keyed blit skips it; partly translucent pixels become fully
                    // transparent on the surface.
                    row[x] = (mHasTrans && (bits[i] >> 24) < 255) ? uint16_t(candidate) : converted[i];
                }
            }
        key = ColorKey{candidate, candidate};
    } else {
        // Thirty-two-bit pixels need no conversion pass for the check. The candidate is the first
        // translucent pixel's value, and a clash compares only the low 24 colour bits.
        uint32_t candidate = 0;
        if (mHasTrans && bits) {
            for (size_t i = 0; i < count; ++i)
                if ((bits[i] >> 24) < 255) {
                    candidate = bits[i];
                    break;
                }
            bool clash = false;
            for (size_t i = 0; i < count && !clash; ++i)
                clash = (bits[i] >> 24) == 255 && (bits[i] & 0xFFFFFF) == (candidate & 0xFFFFFF);
            if (clash) {
                // The search table holds one entry per 24-bit colour, 16777216 in all, and is
                // built only when a clash occurs.
                std::vector<bool> used(1u << 24);
                for (size_t i = 0; i < count; ++i)
                    if (bits[i] >> 24)
                        used[bits[i] & 0xFFFFFF] = true;
                auto it = std::find(used.begin(), used.end(), false);
                if (it != used.end())
                    candidate = uint32_t(it - used.begin());
            }
        }
        if (bits)
            for (int y = 0; y < mHeight; ++y) {
                uint32_t* row = reinterpret_cast<uint32_t*>(base + size_t(y) * pitch);
                for (int x = 0; x < mWidth; ++x) {
                    uint32_t p = bits[size_t(y) * mWidth + x];
                    row[x] = (mHasTrans && (p >> 24) < 255) ? candidate : ToNative(p, nd, pf);
                }
            }
        key = ColorKey{candidate, candidate};
    }
    EndSurfaceAccess();
    // The key is applied only to transparent images; otherwise blits copy every pixel.
    if (mHasTrans)
        mSurface->SetColorKey(DDCKEY_SRCBLT, &key);
    return true;
}

void DDImage::ReleaseSurface()
{
    if (!mSurface)
        return;
    // Before the surface goes, its pixels are read back into mBits unless the image still has
    // software pixels, a palette form or D3D data, so no drawing is lost.
    if (!HasPaletteForm() && !mBits && !mD3DData)
        GetPixelBits();
    // The lock is dropped whatever its depth and the count reset, so later Begin/End pairs start
    // afresh.
    if (mLockDepth > 0) {
        mSurface->Unlock();
        mLockDepth = 0;
    }
    SafeRelease(mSurface);
}

void DDImage::DropSoftwareCopies()
{
    // Used after a surface routine drew: the surface then holds the only current pixels, so the
    // software array, caches and palette are stale.
    delete[] mBits;
    mBits = nullptr;
    FreeCaches();
    FreePalette();
}

void DDImage::PlaceInVideoMemory(bool inVideoMemory)
{
    if (inVideoMemory == mInVideoMemory)
        return;
    mInVideoMemory = inVideoMemory;
    // The pixels are read back before the surface in the old pool is released; the next
    // EnsureSurface builds one in the new pool.
    GetPixelBits();
    ReleaseSurface();
}

bool DDImage::BeginSurfaceAccess()
{
    // The 3D draw surface is never locked here; callers get false.
    if (IsDrawnBy3D())
        return false;
    // Only the outermost call locks; inner calls just deepen the count. mLockDesc is cleared first
    // because Lock fills it.
    if (mLockDepth == 0) {
        mLockDesc = SurfaceDesc{};
        Surface* s = EnsureSurface();
        if (!s || Failed(s->Lock(nullptr, &mLockDesc, DDLOCK_WAIT)))
            return false;
    }
    ++mLockDepth;
    return true;
}

bool DDImage::EndSurfaceAccess()
{
    if (IsDrawnBy3D())
        return false;
    // The surface is unlocked only when the count returns to zero. Each call must match a
    // successful BeginSurfaceAccess, since a failed begin leaves the count unchanged.
    if (--mLockDepth == 0 && mSurface)
        mSurface->Unlock();
    return true;
}

void DDImage::AttachSurface(Surface* surface)
{
    // Adoption makes the storage calls below leave the surface alone. The new surface is
    // referenced before the old one is released, so re-attaching the held surface keeps it alive.
    mSurfaceAdopted = true;
    if (surface)
        surface->AddRef();
    SafeRelease(mSurface);
    mSurface = surface;
    if (surface) {
        SurfaceDesc d;
        surface->GetSurfaceDesc(&d);
        mWidth = d.width;
        mHeight = d.height;
    }
    mNoSoftwareAccess = false;
}

// ---- storage ----

void DDImage::ReleaseSoftwareBits()
{
    // An adopted surface is kept, and so are the software pixels.
    if (mSurfaceAdopted)
        return;
    mPurgeBits = true;
    UpdateAlphaFlags();
    // With a 3D driver no surface is kept: any surface is read back and released, and the base
    // class handles the software bits.
    if (mDDInterface && mDDInterface->mIs3D) {
        if (mSurface) {
            GetPixelBits();
            ReleaseSurface();
        }
        MemoryImage::ReleaseSoftwareBits();
        return;
    }
    // Otherwise a surface built from the bits becomes the only copy, and the software pixels and
    // palette are freed; GetPixelBits can read them back later.
    if (mSurfaceWanted && CreateSurfaceFromBits()) {
        delete[] mBits;
        mBits = nullptr;
        FreePalette();
        return;
    }
    MemoryImage::ReleaseSoftwareBits();
}

void DDImage::FreeAllCaches()
{
    if (mSurfaceAdopted)
        return;
    MemoryImage::FreeAllCaches();
    ReleaseSurface();
}

void DDImage::FreeNativeCaches()
{
    if (mSurfaceAdopted)
        return;
    MemoryImage::FreeNativeCaches();
    ReleaseSurface();
}

void DDImage::ApplyStorageFlags()
{
    MemoryImage::ApplyStorageFlags();
    if (mSurfaceWanted)
        CreateSurfaceFromBits();
}

void DDImage::MarkBitsChanged()
{
    MemoryImage::MarkBitsChanged();
    // Any change to the software pixels makes an owned surface stale, so it is unlocked, released
    // and rebuilt on the next EnsureSurface; adopted surfaces stay.
    if (mSurface && !mSurfaceAdopted) {
        // The software pixels are the master copy now.
        if (mLockDepth > 0) {
            mSurface->Unlock();
            mLockDepth = 0;
        }
        SafeRelease(mSurface);
    }
}

void DDImage::UpdateAlphaFlags()
{
    // With a surface the software pixels may be gone, so the flags keep the values they had when
    // the surface was built.
    if (!mSurface)
        MemoryImage::UpdateAlphaFlags();
}

void DDImage::ResetToSize(int width, int height)
{
    delete[] mBits;
    mBits = nullptr;
    FreePalette(); // indices of the old size cannot serve the new one
    mWidth = width;
    mHeight = height;
    // MarkBitsChanged also releases any owned surface of the old size.
    MarkBitsChanged();
}

uint32_t* DDImage::GetPixelBits()
{
    // The software array wins when present. Otherwise the surface pixels are converted, unless
    // software access is forbidden or the lock fails, and then the result is null.
    if (mBits)
        return mBits;
    if (!mSurface || HasPaletteForm())
        return MemoryImage::GetPixelBits();
    if (mNoSoftwareAccess || !BeginSurfaceAccess())
        return nullptr;
    const NativeDisplay& nd = *mDDInterface;
    const plat::PixelFormat& pf = mLockDesc.pixelFormat;
    // One extra word past the last pixel holds kGuardWord, so the array is width*height+1 long.
    uint32_t* out = new uint32_t[size_t(mWidth) * mHeight + 1];
    out[size_t(mWidth) * mHeight] = kGuardWord;
    const uint32_t bpp = pf.BytesPerPixel();
    for (int y = 0; y < mHeight; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(mLockDesc.surface) + size_t(y) * mLockDesc.pitch;
        for (int x = 0; x < mWidth; ++x) {
            uint32_t v = LoadPixel(row + size_t(x) * bpp, bpp);
            // Each channel is moved down to bit 0 and up to the top of a byte. A 565 red of 0x1F
            // becomes 0xF8, so white reads back as 0xFFF8FCF8, and every pixel gets alpha 255.
            uint32_t r = ((v >> nd.mRedShift) << (8 - nd.mRedBits)) & 0xFF;
            uint32_t g = ((v >> nd.mGreenShift) << (8 - nd.mGreenBits)) & 0xFF;
            uint32_t b = ((v >> nd.mBlueShift) << (8 - nd.mBlueBits)) & 0xFF;
            out[size_t(y) * mWidth + x] = 0xFF000000 | r << 16 | g << 8 | b;
        }
    }
    // The surface is kept; mBits now also holds its pixels.
    mBits = out;
    EndSurfaceAccess();
    return out;
}

bool DDImage::MakePalletized()
{
    if (!MemoryImage::MakePalletized())
        return false;
    // The surface is dropped after the base class makes the palette form; ReleaseSurface sees that
    // form and skips its read-back.
    ReleaseSurface();
    return true;
}

// ---- routing ----

bool DDImage::SoftwareOnlyDestination() const
{
    // Destinations with alpha or transparency, and any image of a 3D driver, draw through
    // MemoryImage rather than surface routines.
    return mHasAlpha || mHasTrans || (mDDInterface && mDDInterface->mIs3D);
}

bool DDImage::IsCursorArea() const
{
    // The driver's two cursor-area images are exempt from the 3D-driver software rule in
    // BlitImage.
    return mDDInterface && (this == mDDInterface->mOldCursorAreaImage || this == mDDInterface->mNewCursorAreaImage);
}

template <class Routine> void DDImage::OnSurface(Routine&& routine)
{
    // In this file OnLockedBits and DirectDrawCopy set mRoutineDrew. When it is set, the surface
    // holds newer pixels than the software copies.
    mRoutineDrew = false;
    routine();
    // Without a surface the software copies may be the only pixels there are: keep them.
    if (mRoutineDrew)
        DropSoftwareCopies();
}

template <class Draw> void DDImage::OnLockedBits(Draw&& draw)
{
    OnSurface([&] {
        // BeginSurfaceAccess creates the surface on demand; when it fails nothing is drawn and the
        // software copies stay.
        if (!BeginSurfaceAccess())
            return;
        mRoutineDrew = true;
        if (int format = LockedFormatCode(mLockDesc.pixelFormat))
            draw(format);
        EndSurfaceAccess();
    });
}

bool DDImage::TakeSource(Image* src)
{
    if (!src)
        return false;
    // The source is flagged as used, and this image's alpha flags are refreshed before any routing
    // test reads them.
    src->mUsedAsSource = true;
    UpdateAlphaFlags();
    return true;
}

bool DDImage::FillPolygon(const PolygonPoint* points, int count, const Rect* clip, const Color& color, int drawMode,
                          int offsetX, int offsetY)
{
    // Only the 3D interface fills polygons here; false tells the caller to draw another way.
    if (!IsDrawnBy3D())
        return false;
    mDDInterface->mD3DInterface->FillPolygon(points, count, clip, color, drawMode, offsetX, offsetY);
    return true;
}

void DDImage::FillRect(const Rect& rect, const Color& color, int drawMode)
{
    if (IsDrawnBy3D()) {
        mDDInterface->mD3DInterface->FillRect(rect, color, drawMode);
        return;
    }
    UpdateAlphaFlags();
    if (SoftwareOnlyDestination()) {
        MemoryImage::FillRect(rect, color, drawMode);
        return;
    }
    // Draw modes other than 0 and 1 draw nothing on this path.
    OnSurface([&] {
        if (drawMode == 0)
            SurfaceFillRect(rect, color);
        else if (drawMode == 1)
            SurfaceFillRectAdditive(rect, color);
    });
}

void DDImage::DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode)
{
    RouteLine(x1, y1, x2, y2, color, drawMode, false);
}

void DDImage::DrawAntialiasedLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode)
{
    RouteLine(x1, y1, x2, y2, color, drawMode, true);
}

void DDImage::RouteLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode, bool smooth)
{
    if (IsDrawnBy3D()) {
        mDDInterface->mD3DInterface->DrawLine(x1, y1, x2, y2, color, drawMode);
        return;
    }
    if (SoftwareOnlyDestination()) {
        if (smooth)
            MemoryImage::DrawAntialiasedLine(x1, y1, x2, y2, color, drawMode);
        else
            MemoryImage::DrawLine(x1, y1, x2, y2, color, drawMode);
        return;
    }
    // Level and upright lines are rectangles.
    if (y1 == y2) {
        // Coordinates are truncated and both end points included: a line from x 3 to 7 at y 2
        // becomes Rect(3,2,5,1).
        int x = int(std::min(x1, x2)), y = int(y1);
        FillRect(Rect(x, y, int(std::max(x1, x2)) - x + 1, 1), color, drawMode);
    } else if (x1 == x2) {
        int x = int(x1), y = int(std::min(y1, y2));
        FillRect(Rect(x, y, 1, int(std::max(y1, y2)) - y + 1), color, drawMode);
    } else {
        UpdateAlphaFlags();
        OnSurface([&] {
            if (drawMode == 0)
                smooth ? SurfaceDrawLineAA(x1, y1, x2, y2, color) : SurfaceDrawLine(x1, y1, x2, y2, color);
            else if (drawMode == 1)
                smooth ? SurfaceDrawLineAAAdditive(x1, y1, x2, y2, color)
                       : SurfaceDrawLineAdditive(x1, y1, x2, y2, color);
        });
    }
}

void DDImage::FillSpansWithCoverage(const PixelSpan* spans, int count, const Color& color, int drawMode,
                                    const uint8_t* coverage, int originX, int originY, int pitch, int extra)
{
    if (count <= 0 || !spans)
        return;
    if (IsDrawnBy3D()) {
        // Drawn in software into a box-sized image, then blitted as a texture.
        int x0 = spans[0].mX, y0 = spans[0].mY, x1 = x0, y1 = y0;
        // Each span is one row high, so the box bottom is its row plus one. Spans (10,5,width 4)
        // and (8,6,width 3) give x 8 to 14 and y 5 to 7, a 6 by 2 image.
        for (int i = 0; i < count; ++i) {
            x0 = std::min(x0, spans[i].mX);
            y0 = std::min(y0, spans[i].mY);
            x1 = std::max(x1, spans[i].mX + spans[i].mWidth);
            y1 = std::max(y1, spans[i].mY + 1);
        }
        PixelSpan* moved = const_cast<PixelSpan*>(spans); // moved in place, as callers expect
        for (int i = 0; i < count; ++i) {
            moved[i].mX -= x0;
            moved[i].mY -= y0;
        }
        MemoryImage box(mHost);
        box.ResetToSize(x1 - x0, y1 - y0);
        // The coverage origin moves by the same corner, so the coverage still lines up with the
        // shifted spans.
        box.MemoryImage::FillSpansWithCoverage(spans, count, color, drawMode, coverage, originX - x0, originY - y0,
                                               pitch, extra);
        BlitImage(&box, x0, y0, Rect(0, 0, box.GetWidth(), box.GetHeight()), Color::White, drawMode);
        return;
    }
    if (SoftwareOnlyDestination()) {
        MemoryImage::FillSpansWithCoverage(spans, count, color, drawMode, coverage, originX, originY, pitch, extra);
        return;
    }
    OnSurface([&] { SurfaceCoverage(spans, count, color, coverage, originX, originY, pitch); });
}

void DDImage::DirectDrawCopy(DDImage* src, const SurfaceRect& dest, const SurfaceRect& source)
{
    // Both surfaces are created on demand; if either is missing nothing is copied and mRoutineDrew
    // stays unset.
    Surface* from = src->EnsureSurface();
    Surface* to = mSurface ? mSurface : EnsureSurface();
    if (!from || !to)
        return;
    // Locks held by either image are released around the blit and taken again after it, refilling
    // each mLockDesc since the locked address may differ. Transparency uses the source colour key
    // set in CreateSurfaceFromBits.
    if (mLockDepth > 0)
        to->Unlock();
    if (src->mLockDepth > 0)
        from->Unlock();
    BltFx fx;
    to->Blt(&dest, from, &source, DDBLT_WAIT | (src->mHasTrans ? uint32_t(DDBLT_KEYSRC) : 0u), &fx);
    if (src->mLockDepth > 0)
        from->Lock(nullptr, &src->mLockDesc, DDLOCK_WAIT);
    if (mLockDepth > 0)
        to->Lock(nullptr, &mLockDesc, DDLOCK_WAIT);
    mRoutineDrew = true;
}

void DDImage::BlitImage(Image* src, int x, int y, const Rect& srcRect, const Color& color, int drawMode)
{
    if (!TakeSource(src))
        return;
    if (IsDrawnBy3D()) {
        DDImage* dd = dynamic_cast<DDImage*>(src);
        // A plain opaque copy from an image with a surface is a surface blit straight into the 3D
        // draw surface; everything else goes to the 3D interface.
        if (dd && dd->mSurface && drawMode == 0 && color == Color::White && !dd->mHasAlpha) {
            DirectDrawCopy(dd, SurfaceRect{x, y, x + srcRect.mWidth, y + srcRect.mHeight}, ToSurfaceRect(srcRect));
            return;
        }
        mDDInterface->mD3DInterface->Blt(src, float(x), float(y), srcRect, color, drawMode, false);
        return;
    }
    // Unlike SoftwareOnlyDestination, this test lets the cursor-area images use surface routines
    // under a 3D driver.
    const bool softwareOnly = mHasAlpha || mHasTrans || (mDDInterface && mDDInterface->mIs3D && !IsCursorArea());
    if (softwareOnly) {
        MemoryImage::BlitImage(src, x, y, srcRect, color, drawMode);
        return;
    }
    OnSurface([&] {
        if (drawMode == 0)
            SurfaceBlt(src, x, y, srcRect, color);
        else if (drawMode == 1)
            SurfaceBltAdditive(src, x, y, srcRect, color);
    });
}

void DDImage::BlitImageSubpixel(Image* src, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                                int drawMode)
{
    if (!src)
        return;
    if (!IsDrawnBy3D()) {
        // Without the 3D device a subpixel blit is a rotation by angle 0.
        BlitImageRotated(src, x, y, srcRect, clip, color, drawMode, 0.0, 0.0f, 0.0f);
        return;
    }
    src->mUsedAsSource = true;
    // The fractional destination box is intersected with the clip. A box wholly inside goes to
    // plain Blt, one partly inside to BltClipped, and one wholly outside draws nothing.
    DRect r =
        DRect(x, y, srcRect.mWidth, srcRect.mHeight).Intersection(DRect(clip.mX, clip.mY, clip.mWidth, clip.mHeight));
    if (r.mWidth == srcRect.mWidth && r.mHeight == srcRect.mHeight)
        mDDInterface->mD3DInterface->Blt(src, x, y, srcRect, color, drawMode, true);
    else if (r.mWidth > 0 && r.mHeight > 0)
        mDDInterface->mD3DInterface->BltClipped(src, x, y, srcRect, &clip, color, drawMode);
}

void DDImage::BlitImageRotated(Image* src, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                               int drawMode, double angle, float centerX, float centerY)
{
    // An image that forbids software access draws nothing here, even when it is drawn by 3D.
    if (mNoSoftwareAccess || !TakeSource(src))
        return;
    if (IsDrawnBy3D()) {
        mDDInterface->mD3DInterface->BltRotated(src, x, y, &clip, color, drawMode, angle, centerX, centerY, srcRect);
        return;
    }
    if (SoftwareOnlyDestination()) {
        MemoryImage::BlitImageRotated(src, x, y, srcRect, clip, color, drawMode, angle, centerX, centerY);
        return;
    }
    MemoryImage* m = dynamic_cast<MemoryImage*>(src);
    if (!m)
        return;
    OnSurface([&] { SurfaceRotated(m, x, y, srcRect, clip, color, drawMode, angle, centerX, centerY); });
}

bool DDImage::StretchedBy3D(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip, const Color& color,
                            int drawMode, bool quick, bool mirrored)
{
    // No source counts as done, so callers return without drawing.
    if (!TakeSource(src))
        return true;
    if (!IsDrawnBy3D())
        return false;
    mDDInterface->mD3DInterface->BltStretched(src, destRect, srcRect, &clip, color, drawMode, quick, mirrored);
    return true;
}

void DDImage::BlitImageStretched(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                 const Color& color, int drawMode, bool quick)
{
    if (StretchedBy3D(src, destRect, srcRect, clip, color, drawMode, quick, false))
        return;
    DRect frac;
    Rect dest;
    // This yields the clipped destination and the fractional source rectangle it shows; nothing is
    // left, so nothing is drawn.
    if (!ComputeStretchSource(srcRect, clip, destRect, frac, dest))
        return;
    MemoryImage* m = dynamic_cast<MemoryImage*>(src);
    // Quick stretches skip the software-only test. An opaque DDImage source drawn plain white is
    // copied by a surface blit; any other MemoryImage uses the scaled surface routine.
    if (quick) {
        DDImage* dd = dynamic_cast<DDImage*>(src);
        if (dd && color == Color::White && drawMode == 0 && !dd->mHasAlpha && dd->EnsureSurface()) {
            OnSurface([&] {
                DirectDrawCopy(
                    dd, ToSurfaceRect(dest),
                    SurfaceRect{int(frac.mX), int(frac.mY), int(frac.mX + frac.mWidth), int(frac.mY + frac.mHeight)});
            });
        } else if (m) {
            OnSurface([&] { SurfaceStretch(m, frac, dest, color, drawMode, false); });
        }
        return;
    }
    if (SoftwareOnlyDestination()) {
        MemoryImage::BlitImageStretched(src, destRect, srcRect, clip, color, drawMode, quick);
        return;
    }
    if (!m)
        return;
    // A smooth stretch into a temporary, then an ordinary blit with the caller's colour and mode.
    MemoryImage temp(mHost);
    temp.ResetToSize(dest.mWidth, dest.mHeight);
    const Rect whole(0, 0, dest.mWidth, dest.mHeight);
    // The destination moved by minus the clipped corner clips to the temporary with the same
    // fractional source rectangle.
    const Rect shifted(destRect.mX - dest.mX, destRect.mY - dest.mY, destRect.mWidth, destRect.mHeight);
    // Example: destRect (10,10,100,50) clipped to (20,15,80,40) gives shifted (-10,-5,100,50),
    // whose part inside (0,0,80,40) maps to the same slice of the source.
    temp.MemoryImage::BlitImageStretched(src, shifted, srcRect, whole, Color::White, 0, false);
    BlitImage(&temp, dest.mX, dest.mY, whole, color, drawMode);
}

void DDImage::BlitImageWithMatrix(Image* src, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                                  const Color& color, int drawMode, const Rect& srcRect, bool smooth)
{
    if (!src)
        return;
    src->mUsedAsSource = true;
    if (IsDrawnBy3D()) {
        mDDInterface->mD3DInterface->BltMatrix(src, &clip, color, drawMode, srcRect, matrix, smooth, x, y, true);
        return;
    }
    // Without the 3D device the matrix blit rasterises straight into the locked surface in its own
    // format.
    OnLockedBits([&](int format) {
        BlitMatrixToBits(src, x, y, matrix, clip, color, drawMode, srcRect, mLockDesc.surface, mLockDesc.pitch, format,
                         smooth);
    });
}

void DDImage::BlitTexturedTriangles(Image* src, const TexturedVertex* vertices, int triangleCount, const Rect& clip,
                                    const Color& color, int drawMode, float offsetX, float offsetY, bool smooth)
{
    if (!src)
        return;
    src->mUsedAsSource = true;
    if (IsDrawnBy3D()) {
        mDDInterface->mD3DInterface->BltTriangles(vertices, triangleCount, color, drawMode, src, offsetX, offsetY,
                                                  smooth);
        return;
    }
    // Triangles also rasterise into the locked surface when the 3D device is not drawing.
    OnLockedBits([&](int format) {
        BlitTrianglesToBits(src, vertices, triangleCount, clip, color, drawMode, mLockDesc.surface, mLockDesc.pitch,
                            format, offsetX, offsetY, smooth);
    });
}

void DDImage::BlitImageMirrored(Image* src, int x, int y, const Rect& srcRect, const Color& color, int drawMode)
{
    if (!TakeSource(src))
        return;
    if (IsDrawnBy3D()) {
        mDDInterface->mD3DInterface->BltMirrored(src, float(x), float(y), srcRect, color, drawMode, false);
        return;
    }
    // Mirrored blits have no software-only test: unless drawn by 3D they always go to the surface
    // routines.
    OnSurface([&] {
        if (drawMode == 0)
            SurfaceBltMirror(src, x, y, srcRect, color);
        else if (drawMode == 1)
            SurfaceBltMirrorAdditive(src, x, y, srcRect, color);
    });
}

bool DDImage::ComputeMirroredStretchSource(const Rect& srcRect, const Rect& clip, const Rect& destRect, DRect& fracSrc,
                                           Rect& clippedDest)
{
    // A zero-size destination is rejected before its width or height becomes a divisor.
    clippedDest = destRect.Intersection(clip);
    if (destRect.mWidth == 0 || destRect.mHeight == 0)
        return false;
    const double sx = double(srcRect.mWidth) / destRect.mWidth, sy = double(srcRect.mHeight) / destRect.mHeight;
    // Mirroring flips the horizontal mapping, so the source x offset comes from what the clip cut
    // off the right edge. With destRect x 0 and width 100, source width 50 and a clip keeping x 0
    // to 80, sx is 0.5, fracSrc.mX is srcRect.mX + 10 and the width is 40.
    fracSrc.mX = sx * (destRect.mX + destRect.mWidth - clippedDest.mX - clippedDest.mWidth) + srcRect.mX;
    fracSrc.mY = sy * (clippedDest.mY - destRect.mY) + srcRect.mY;
    fracSrc.mWidth = srcRect.mWidth + sx * (clippedDest.mWidth - destRect.mWidth);
    fracSrc.mHeight = srcRect.mHeight + sy * (clippedDest.mHeight - destRect.mHeight);
    return fracSrc.mWidth > 0 && fracSrc.mHeight > 0;
}

void DDImage::BlitImageStretchedMirrored(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                         const Color& color, int drawMode, bool quick)
{
    if (StretchedBy3D(src, destRect, srcRect, clip, color, drawMode, quick, true))
        return;
    DRect frac;
    Rect dest;
    if (!ComputeMirroredStretchSource(srcRect, clip, destRect, frac, dest) || dest.mWidth <= 0 || dest.mHeight <= 0)
        return;
    if (MemoryImage* m = dynamic_cast<MemoryImage*>(src))
        OnSurface([&] { SurfaceStretch(m, frac, dest, color, drawMode, true); });
}

} // namespace Kivo
