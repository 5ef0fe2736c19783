/*
 * Emulates the display object: every Surface it creates receives the same shared DisplayState, so
 * mode, exclusive flag, primary and video memory use are seen by all of them. Most calls first ask
 * the config for an injected failure under a call name and return it before doing any work. A
 * display mode, and a flipping primary, need SetCooperativeLevel with DDSCL_EXCLUSIVE first;
 * leaving exclusive mode drops the mode. PresentIfChanged converts the primary into an XRGB
 * buffer, finds the changed bands and hands the picture to the presenters.
 */
#include "platform/surface/DirectDraw.h"

#include "platform/surface/PixelCodec.h"
#include "platform/time/Clock.h"

#include <algorithm>
#include <cstring>

namespace plat {

namespace {
constexpr int kMaxSurfaceSide = 16384;
// Added to the visible lines in GetScanLine, so each refresh has visible + 45 lines.
constexpr int kBlankLines = 45; // lines of the vertical blank after the visible ones
} // namespace

// The config is copied once; later changes to the current display config do not reach this object.
DirectDraw::DirectDraw(const DisplayConfig& config) : mState(std::make_shared<DisplayState>())
{
    mState->config = config;
}

HRESULT DirectDrawCreate(DirectDraw** out)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = new DirectDraw(CurrentDisplayConfig());
    return DD_OK;
}

HRESULT DirectDraw::SetCooperativeLevel(void*, uint32_t flags)
{
    if (flags & DDSCL_EXCLUSIVE) {
        // Only entering exclusive mode can be made to fail. Leaving it always succeeds.
        HRESULT injected = mState->config.FailureOf("SetCooperativeLevel:Exclusive");
        if (Failed(injected))
            return injected;
        mState->exclusive = true;
    } else {
        mState->exclusive = false;
        mState->modeSet = false; // leaving full screen gives the desktop back its mode
    }
    return DD_OK;
}

HRESULT DirectDraw::SetDisplayMode(int width, int height, int bitsPerPixel)
{
    // The injected failure is checked before the mode's own checks, so a test can fail the call
    // even in a valid state.
    HRESULT injected = mState->config.FailureOf("SetDisplayMode");
    if (Failed(injected))
        return injected;
    if (!mState->exclusive)
        return DDERR_NOEXCLUSIVEMODE;
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        return DDERR_INVALIDMODE;
    // Only 16 and 32 bits are accepted, and the mode's pixel format for each comes from the
    // config.
    if (bitsPerPixel == 16)
        mState->modeFormat = mState->config.format16;
    else if (bitsPerPixel == 32)
        mState->modeFormat = mState->config.format32;
    else
        return DDERR_INVALIDMODE;
    mState->modeSet = true;
    mState->modeWidth = width;
    mState->modeHeight = height;
    return DD_OK;
}

HRESULT DirectDraw::CreateSurface(const SurfaceDesc& desc, Surface** out)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    const DisplayConfig& cfg = mState->config;
    // Caps count only when DDSD_CAPS is set. Without it the surface is a plain offscreen one.
    const uint32_t caps = (desc.flags & DDSD_CAPS) ? desc.caps : 0;
    int width = 0, height = 0;
    PixelFormat format = DisplayFormat();
    const char* kind = "CreateSurface:Offscreen";

    if (caps & DDSCAPS_PRIMARYSURFACE) {
        kind = "CreateSurface:Primary";
        if (mState->primary)
            return DDERR_PRIMARYSURFACEALREADYEXISTS;
        if (caps & DDSCAPS_FLIP) {
            if (!mState->exclusive)
                return DDERR_NOEXCLUSIVEMODE;
            if (!(desc.flags & DDSD_BACKBUFFERCOUNT) || desc.backBufferCount != 1 || !(caps & DDSCAPS_COMPLEX))
                return DDERR_INVALIDCAPS;
        }
        // A primary takes the current mode's size, or the desktop's when no mode is set; the width
        // and height in desc are ignored.
        width = mState->modeSet ? mState->modeWidth : cfg.desktopWidth;
        height = mState->modeSet ? mState->modeHeight : cfg.desktopHeight;
    } else {
        if (caps & DDSCAPS_TEXTURE)
            kind = "CreateSurface:Texture";
        if ((desc.flags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT))
            return DDERR_INVALIDPARAMS;
        width = desc.width;
        height = desc.height;
        if (desc.flags & DDSD_PIXELFORMAT)
            format = desc.pixelFormat;
    }
    // For a primary, the injected failure comes after the caps checks but before the size and
    // format checks.
    HRESULT injected = cfg.FailureOf(kind);
    if (Failed(injected))
        return injected;
    if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
        return DDERR_INVALIDPARAMS;
    if (format.bits != 8 && format.bits != 16 && format.bits != 24 && format.bits != 32)
        return DDERR_INVALIDPIXELFORMAT;
    if (format.bits == 8 && !format.IsPalettized())
        return DDERR_INVALIDPIXELFORMAT;

    // Primaries always count against video memory, and so do surfaces that ask for it; other
    // surfaces are not counted.
    const bool video = (caps & (DDSCAPS_VIDEOMEMORY | DDSCAPS_PRIMARYSURFACE)) != 0;
    const int count = (caps & DDSCAPS_FLIP) ? 2 : 1;
    Surface* front = new Surface(mState, width, height, caps | (count == 2 ? uint32_t(DDSCAPS_FRONTBUFFER) : 0u),
                                 desc.caps2, format);
    Surface* back = count == 2
        ? new Surface(mState, width, height,
                      (caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) | DDSCAPS_BACKBUFFER, desc.caps2, format)
        : nullptr;
    // Example: if Bytes() is 1228800 for a 640x480 32-bit surface, a flip chain needs 2457600
    // bytes.
    uint64_t bytes = front->Bytes() * count;
    // The limit is checked before anything is counted, so a refused chain leaves videoMemoryUsed
    // as it was.
    if (video && mState->videoMemoryUsed + bytes > cfg.videoMemoryBytes) {
        SafeRelease(back);
        front->Release();
        return DDERR_OUTOFVIDEOMEMORY;
    }
    if (video) {
        mState->videoMemoryUsed += bytes;
        // Flags the surfaces whose bytes were added to videoMemoryUsed.
        front->mCountsVideoMemory = true;
        if (back)
            back->mCountsVideoMemory = true;
    }
    // Only the front surface is returned; the back buffer is reached through the attachment.
    if (back)
        front->Attach(back);
    if (caps & DDSCAPS_PRIMARYSURFACE) {
        mState->primary = front;
        // Marked changed so that the next PresentIfChanged shows the new primary.
        mState->primaryChanged = true;
    }
    if (desc.flags & DDSD_CKSRCBLT)
        front->SetColorKey(DDCKEY_SRCBLT, &desc.srcColorKey);
    *out = front;
    return DD_OK;
}

HRESULT DirectDraw::CreateClipper(uint32_t, Clipper** out)
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    HRESULT injected = mState->config.FailureOf("CreateClipper");
    if (Failed(injected))
        return injected;
    *out = new Clipper();
    return DD_OK;
}

HRESULT DirectDraw::CreatePalette(uint32_t caps, const PaletteEntry* entries, Palette** out)
{
    if (!out || !entries)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    HRESULT injected = mState->config.FailureOf("CreatePalette");
    if (Failed(injected))
        return injected;
    if (!(caps & DDPCAPS_8BIT))
        return DDERR_UNSUPPORTED;
    *out = new Palette(caps, entries);
    return DD_OK;
}

HRESULT DirectDraw::GetMonitorFrequency(uint32_t* hz) const
{
    if (!hz)
        return DDERR_INVALIDPARAMS;
    // A negative rate in the config means unknown, while zero is reported as 0.
    if (mState->config.monitorHz < 0)
        return DDERR_UNSUPPORTED;
    *hz = uint32_t(mState->config.monitorHz);
    return DD_OK;
}

HRESULT DirectDraw::WaitForVerticalBlank(uint32_t) const
{
    // Returns at once without waiting for anything.
    return DD_OK;
}

HRESULT DirectDraw::GetScanLine(uint32_t* line) const
{
    if (!line)
        return DDERR_INVALIDPARAMS;
    // The beam is simulated from the clock: visible lines, then the blank, once per refresh.
    int hz = mState->config.monitorHz > 0 ? mState->config.monitorHz : 60;
    int visible = mState->modeSet ? mState->modeHeight : mState->config.desktopHeight;
    uint64_t period = 1000000000ull / uint64_t(hz);
    uint64_t lines = uint64_t(visible + kBlankLines);
    uint64_t current = (MonotonicNs() % period) * lines / period;
    if (current >= uint64_t(visible))
        return DDERR_VERTICALBLANKINPROGRESS;
    *line = uint32_t(current);
    return DD_OK;
}

HRESULT DirectDraw::GetAvailableVidMem(uint32_t, uint32_t* total, uint32_t* free) const
{
    HRESULT injected = mState->config.FailureOf("GetAvailableVidMem");
    if (Failed(injected))
        return injected;
    uint32_t all = mState->config.videoMemoryBytes;
    if (total)
        *total = all;
    if (free)
        *free = uint32_t(all - std::min<uint64_t>(all, mState->videoMemoryUsed));
    return DD_OK;
}

HRESULT DirectDraw::GetDeviceIdentifier(DeviceIdentifier* out, uint32_t) const
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    HRESULT injected = mState->config.FailureOf("GetDeviceIdentifier");
    if (Failed(injected))
        return injected;
    *out = mState->config.identifier;
    return DD_OK;
}

bool DirectDraw::PresentIfChanged()
{
    Surface* primary = mState->primary;
    // exchange clears the flag and reads it in one step, so each change is presented once.
    if (!primary || !mState->primaryChanged.exchange(false))
        return false;
    // When a visible size is set, the picture is cut to it, but never beyond the primary.
    int w = std::min(mVisibleWidth > 0 ? mVisibleWidth : primary->Width(), primary->Width());
    int h = std::min(mVisibleHeight > 0 ? mVisibleHeight : primary->Height(), primary->Height());
    if (!mPresenter && !mRegionPresenter)
        return false;
    // The buffer is reset when the width or pixel count changes, so the next picture counts as
    // changed everywhere.
    if (mPresentWidth != w || mPresentBuffer.size() != size_t(w) * h) {
        // No converted pixel has a top byte: the first picture differs everywhere.
        mPresentBuffer.assign(size_t(w) * h, 0xFFFFFFFFu);
        mPresentWidth = w;
    }
    const PixelFormat& f = primary->Format();
    // 32-bit XRGB rows are compared straight from the surface, and only other formats are
    // converted through row.
    const bool xrgb = f.bits == 32 && f.redMask == 0xFF0000 && f.greenMask == 0xFF00 && f.blueMask == 0xFF;
    const PixelCodec codec(f);
    const uint32_t bpp = f.BytesPerPixel();
    std::vector<uint32_t> row(xrgb ? 0 : size_t(w));
    // Each row converted and compared with what was handed over; the changed span is copied.
    // A band's changed columns are the union of its rows' spans.
    mChanged.clear();
    // Rows are grouped in bands of kBandRows, and each band yields at most one changed rectangle.
    for (int band = 0; band < h; band += kBandRows) {
        int left = w, right = 0;
        const int end = std::min(h, band + kBandRows);
        for (int y = band; y < end; ++y) {
            uint32_t* out = mPresentBuffer.data() + size_t(y) * w;
            const uint32_t* in;
            if (xrgb) {
                in = reinterpret_cast<const uint32_t*>(primary->Row(y));
            } else {
                const uint8_t* src = primary->Row(y);
                for (int x = 0; x < w; ++x)
                    row[size_t(x)] = f.IsPalettized() ? primary->ReadARGB(x, y)
                                                      : codec.Decode(LoadPixel(src + size_t(x) * bpp, bpp));
                in = row.data();
            }
            int x0 = 0;
            // Scans for the first differing column from the left and, when one is found, the last
            // from the right; the right scan must stop at x0. Example: w = 8 and only columns 2
            // and 5 differ gives x0 = 2 and x1 = 6, and columns 2 through 5 are copied.
            while (x0 < w && (in[x0] & 0xFFFFFFu) == out[x0])
                ++x0;
            if (x0 == w)
                continue;
            int x1 = w;
            while ((in[x1 - 1] & 0xFFFFFFu) == out[x1 - 1])
                --x1;
            for (int x = x0; x < x1; ++x)
                out[x] = in[x] & 0xFFFFFFu;
            left = std::min(left, x0);
            right = std::max(right, x1);
        }
        // A band with no changed row adds no rectangle.
        if (left >= right)
            continue;
        SurfaceRect r{left, band, right, end};
        // A band that continues the one above over the same columns joins it.
        if (!mChanged.empty() && mChanged.back().bottom == band && mChanged.back().left == left &&
            mChanged.back().right == right)
            mChanged.back().bottom = end;
        else
            mChanged.push_back(r);
    }
    const bool changed = !mChanged.empty();
    // The region presenter is called on every present, even with no changed rectangles. The full
    // presenter is called only when something changed.
    if (mRegionPresenter)
        mRegionPresenter(mPresentBuffer.data(), w, h, mChanged.data(), int(mChanged.size()));
    if (changed && mPresenter)
        mPresenter(mPresentBuffer.data(), w, h);
    return changed;
}

} // namespace plat
