/*
 * Sets up and drives the display. Init releases any earlier state and then creates the DirectDraw
 * object, runs the 3D test once, sets the requested geometry and fits the aspect. It then builds
 * windowed or full-screen surfaces, measures the refresh rate, creates the cursor save areas and
 * reads the pixel format into the shifts, widths and tables that DDImage's surface routines use.
 * Finally it hooks the window presenter and attaches the screen image. Redraw sends the draw
 * surface to the primary by a plain blit, a blit split around the scan line, or a flip, drawing
 * the software cursor on the way. Between presents, MoveSoftwareCursor redraws the cursor using
 * the two saved background areas. Most entry points take mCritSect.
 */
#include "engine/display/DDInterface.h"

#include "engine/core/SystemInfo.h"
#include "engine/core/Text.h"
#include "engine/display/D3DInterface.h"
#include "engine/display/D3DTester.h"
#include "engine/display/DDImage.h"
#include "engine/graphics/Graphics.h"
#include "platform/surface/DirectDraw.h"
#include "platform/time/Clock.h"
#include "platform/window/Window.h"

#include <algorithm>
#include <vector>

namespace Kivo {

using namespace plat;

// Set by CreateSurface from the primary's masks; the surface routines take their fast paths only
// when blue, green and red masks rise in that order.
bool gStandardChannelOrder = true;

namespace {

// Non-overlapping rectangles give zero width or height, never negative.
TRect<int> Intersect(const TRect<int>& a, const TRect<int>& b)
{
    int x0 = std::max(a.mX, b.mX), y0 = std::max(a.mY, b.mY);
    int x1 = std::min(a.mX + a.mWidth, b.mX + b.mWidth), y1 = std::min(a.mY + a.mHeight, b.mY + b.mHeight);
    return TRect<int>(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

SurfaceRect ToSurfaceRect(const TRect<int>& r, int dx = 0, int dy = 0)
{
    return SurfaceRect{r.mX + dx, r.mY + dy, r.mX + r.mWidth + dx, r.mY + r.mHeight + dy};
}

// Gives 32 for a zero mask.
int LowBit(uint32_t m)
{
    int i = 0;
    while (i < 32 && !(m & (1u << i)))
        ++i;
    return i;
}

int HighBit(uint32_t m)
{
    int i = 31;
    while (i > 0 && !(m & (1u << i)))
        --i;
    return i;
}

// Entry i is min(i, n) for i up to 2n, so the sum of two field values clamps to the field's
// maximum. For example, 5 bits gives n = 31, 63 entries, and t[40] = 31. The caller owns the array
// and frees it with delete[].
int32_t* SaturationTable(int bits)
{
    int n = (1 << bits) - 1;
    int32_t* t = new int32_t[2 * n + 1];
    for (int i = 0; i <= 2 * n; ++i)
        t[i] = std::min(i, n);
    return t;
}

// The window's client area lies at the top left of the primary: the window layer presents the
// primary's visible part into the window, so client and screen coordinates coincide.
constexpr int kClientOriginX = 0, kClientOriginY = 0;

} // namespace

bool IsNarrowerThan(const AspectRatio& self, const AspectRatio& other)
{
    int32_t c = self.mNumerator, d = self.mDenominator, a = other.mNumerator, b = other.mDenominator;
    if (d == 0 || b == 0)
        return false;
    // Compares by cross-multiplying in 64 bits, truncating each way. For example, 4:3 against 16:9
    // gives 4 * 9 / 3 = 12 < 16, so it is narrower. A zero denominator always gives false.
    return int32_t(int64_t(c) * b / d) < a || c < int32_t(int64_t(a) * d / b);
}

DDInterface::DDInterface(DisplayHost* app) : mApp(app), mD3DInterface(new D3DInterface(this))
{
    // Without a host a default one is created and owned here.
    if (!mApp) {
        mDefaultHost = std::make_unique<DisplayHost>();
        mApp = mDefaultHost.get();
    }
    // The first driver made becomes DDImage's default driver.
    if (!DDImage::DefaultDriver())
        DDImage::SetDefaultDriver(this);
}

DDInterface::~DDInterface()
{
    delete[] mRedAddTable;
    delete[] mGreenAddTable;
    delete[] mBlueAddTable;
    Cleanup();
    delete mD3DInterface;
    delete mD3DTester;
    // Clears the default driver only when it is this one.
    if (DDImage::DefaultDriver() == this)
        DDImage::SetDefaultDriver(nullptr);
}

void DDInterface::UseSystemDesktop()
{
    Bounds b = DesktopBounds();
    // An empty or unknown desktop size leaves the configured one alone.
    if (b.width > 0 && b.height > 0) {
        CurrentDisplayConfig().desktopWidth = b.width;
        CurrentDisplayConfig().desktopHeight = b.height;
    }
}

std::string DDInterface::GetResultName(int result)
{
    static const char* const kNames[] = {"RESULT_OK",
                                         "RESULT_FAIL",
                                         "RESULT_DD_CREATE_FAIL",
                                         "RESULT_SURFACE_FAIL",
                                         "RESULT_EXCLUSIVE_FAIL",
                                         "RESULT_DISPCHANGE_FAIL",
                                         "RESULT_INVALID_COLORDEPTH"};
    // Result codes index the name table; anything outside it reads as RESULT_UNKNOWN.
    if (result >= 0 && result < int(sizeof(kNames) / sizeof(kNames[0])))
        return kNames[result];
    return "RESULT_UNKNOWN";
}

bool DDInterface::CheckResult(HRESULT hr, const char* label)
{
    // Returns true on failure (a negative HRESULT) and records the message, so callers write "if
    // (CheckResult(...)) return".
    if (hr >= 0)
        return false;
    mErrorString = FormatString("%s: %s", label, DirectXErrorName(hr).c_str());
    return true;
}

HRESULT DDInterface::MakeSurface(int width, int height, uint32_t caps, Surface** out)
{
    SurfaceDesc d;
    d.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    d.width = width;
    d.height = height;
    d.caps = caps;
    return CreateSurface(d, out);
}

int DDInterface::Init(Window* window, bool windowed)
{
    ScopedLock lock(mCritSect);
    mInitialized = false;
    // Cleanup first, so Init can be called again on a live driver.
    Cleanup();
    const DisplayOptions opt = mApp->GetDisplayOptions();

    int result = CreateDirectDraw(window);
    if (result != RESULT_OK)
        return result;
    // The 3D test, once per driver, before anything depends on its verdict.
    if (Run3DTest(window) && mD3DTester->mIsNewResult)
        mApp->On3DTestResult();
    SetRequestedGeometry(opt, window, windowed);

    Clipper* clipper = nullptr;
    result = windowed ? CreateWindowedSurfaces(opt, window, &clipper) : CreateFullScreenSurfaces(opt, window, &clipper);
    if (result != RESULT_OK)
        return result;
    // The clipper is attached only if it takes the window; this reference is released either way.
    if (Succeeded(clipper->SetHWnd(window)))
        mPrimarySurface->SetClipper(clipper);
    clipper->Release();
    if (!windowed && !opt.mFullScreenPageFlip)
        mDD->FlipToGDISurface();
    DebugTrace("Draw buffer is       %4lu x %4lu [%2d:%2d]\n", (unsigned long)mWidth, (unsigned long)mHeight,
               mAspect.mNumerator, mAspect.mDenominator);

    MeasureRefreshRate();
    result = CreateCursorAreas();
    if (result == RESULT_OK)
        result = ReadPixelFormat();
    if (result != RESULT_OK)
        return result;
    ConnectWindow(window, windowed);

    // The frame surface, then the 3D path when it is on.
    UseVideoMemoryDrawSurface(mVideoMemoryDraw);
    if (mIs3D && !mD3DInterface->Init(this)) {
        mErrorString = "3D init error: " + D3DInterface::ErrorText();
        return RESULT_3D_FAIL;
    }
    ++mInitCount;
    mInitialized = true;
    return RESULT_OK;
}

int DDInterface::CreateDirectDraw(Window* window)
{
    // The DirectDraw object, over the real desktop when there is a real window.
    if (window && !window->IsMessageOnly())
        UseSystemDesktop();
    HRESULT hr = DirectDrawCreate(&mDD7);
    if (CheckResult(hr, "DirectDrawCreateEx"))
        return RESULT_DD_CREATE_FAIL;
    // mDD and mDD7 name the same object and each is released in Cleanup, hence the extra
    // reference.
    mDD7->AddRef();
    mDD = mDD7;
    return RESULT_OK;
}

void DDInterface::SetRequestedGeometry(const DisplayOptions& opt, Window* window, bool windowed)
{
    // Geometry: the logical screen, the desktop and where one shows on the other.
    const DisplayConfig& cfg = mDD->Config();
    mHWnd = window;
    mWidth = opt.mWidth;
    mHeight = opt.mHeight;
    mAspect.Set(mWidth, mHeight);
    mDesktopWidth = cfg.desktopWidth;
    mDesktopHeight = cfg.desktopHeight;
    mDesktopAspect.Set(mDesktopWidth, mDesktopHeight);
    // The displayed size starts equal to the logical size; the aspect fit may widen it afterwards.
    mDisplayWidth = mWidth;
    mDisplayHeight = mHeight;
    mDisplayAspect = mAspect;
    mAspectCorrected = false;
    mPresentationRect = TRect<int>(0, 0, mWidth, mHeight);
    mApp->SetScreenBounds(TRect<int>(0, 0, mWidth, mHeight));
    mColorDepth = opt.mColorDepth;
    mIsWindowed = windowed;
    mCursorOnScreen = false;
    DebugTrace("Application requests %4lu x %4lu [%2d:%2d]\n", (unsigned long)mWidth, (unsigned long)mHeight,
               mAspect.mNumerator, mAspect.mDenominator);
}

void DDInterface::FitWindowedAspect(const DisplayOptions& opt)
{
    DebugTrace("Hack aspect is                   [%2d:%2d]\n", opt.mHackAspect.mNumerator,
               opt.mHackAspect.mDenominator);
    if (opt.mUseHackAspect && IsNarrowerThan(mAspect, opt.mHackAspect) && opt.mHackAspect.mDenominator > 0) {
        mAspectCorrected = true;
        // For example, 800x600 with 16:9 gives a display width of 16 * 600 / 9 = 1066. Without a
        // wide buffer the picture is centred at x = (1066 - 800) / 2 = 133.
        mDisplayWidth = opt.mHackAspect.mNumerator * mHeight / opt.mHackAspect.mDenominator;
        mDisplayHeight = mHeight;
        mDisplayAspect = opt.mHackAspect;
        if (opt.mWideDrawBuffer) {
            mWidth = mDisplayWidth;
            mHeight = mDisplayHeight;
            mAspect = mDisplayAspect;
            mPresentationRect = TRect<int>(0, 0, mDisplayWidth, mDisplayHeight);
        } else {
            mPresentationRect = TRect<int>((mDisplayWidth - mWidth) / 2, 0, mWidth, mHeight);
        }
    }
    DebugTrace("Window is            %4lu x %4lu [%2d:%2d]\n", (unsigned long)mDisplayWidth,
               (unsigned long)mDisplayHeight, mDisplayAspect.mNumerator, mDisplayAspect.mDenominator);
}

void DDInterface::FitFullScreenAspect(const DisplayOptions& opt)
{
    DebugTrace("Desktop is           %4lu x %4lu [%2d:%2d]\n", (unsigned long)mDesktopWidth,
               (unsigned long)mDesktopHeight, mDesktopAspect.mNumerator, mDesktopAspect.mDenominator);
    // Only done on the 3D path, where the picture is scaled onto the desktop.
    if (mIs3D && IsNarrowerThan(mAspect, mDesktopAspect) && mDesktopAspect.mDenominator > 0 && mHeight > 0) {
        mAspectCorrected = true;
        mDisplayWidth = mDesktopWidth;
        mDisplayHeight = mDesktopHeight;
        mDisplayAspect = mDesktopAspect;
        if (opt.mWideDrawBuffer) {
            mAspect = mDesktopAspect;
            mWidth = mDesktopAspect.mNumerator * mHeight / mDesktopAspect.mDenominator;
            mPresentationRect = TRect<int>(0, 0, mDesktopWidth, mDesktopHeight);
        } else {
            // For example, 800x600 on 1920x1080 gives 800 * 1080 / 600 = 1440 wide, centred at x =
            // 240.
            int presentationWidth = mWidth * mDesktopHeight / mHeight;
            mPresentationRect =
                TRect<int>((mDesktopWidth - presentationWidth) / 2, 0, presentationWidth, mDesktopHeight);
        }
    }
    DebugTrace("Display is           %4lu x %4lu [%2d:%2d]\n", (unsigned long)mDisplayWidth,
               (unsigned long)mDisplayHeight, mDisplayAspect.mNumerator, mDisplayAspect.mDenominator);
}

int DDInterface::CreateWindowedSurfaces(const DisplayOptions& opt, Window* window, Clipper** clipper)
{
    FitWindowedAspect(opt);
    mDD->SetCooperativeLevel(window, DDSCL_NORMAL);

    SurfaceDesc primary;
    primary.flags = DDSD_CAPS;
    primary.caps = DDSCAPS_PRIMARYSURFACE | (mIs3D ? uint32_t(DDSCAPS_3DDEVICE) : 0u);
    HRESULT hr = CreateSurface(primary, &mPrimarySurface);
    // An invalid pixel format is reported as its own result before the general surface failure.
    if (hr == DDERR_INVALIDPIXELFORMAT) {
        CheckResult(hr, "CreateSurface Windowed Primary");
        return RESULT_INVALID_COLORDEPTH;
    }
    if (CheckResult(hr, "CreateSurface Windowed Primary"))
        return RESULT_SURFACE_FAIL;
    return CreateDrawSurfaceAndClipper("Windowed", clipper);
}

int DDInterface::CreateFullScreenSurfaces(const DisplayOptions& opt, Window* window, Clipper** clipper)
{
    FitFullScreenAspect(opt);
    HRESULT hr = mDD->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    if (CheckResult(hr, "SetCooperativeLevel FullScreen"))
        return RESULT_EXCLUSIVE_FAIL;
    // Full screen is the desktop's picture scaled, not a mode of its own: the desktop's pixel
    // format stays (a 16-bit request on a 32-bit desktop would only band the colours and take
    // the slow pixel paths).
    const DisplayConfig& cfg = mDD->Config();
    if (cfg.desktopFormat.bits == 16 || cfg.desktopFormat.bits == 32)
        mColorDepth = int32_t(cfg.desktopFormat.bits);
    hr = mDD->SetDisplayMode(mDisplayWidth, mDisplayHeight, mColorDepth);
    if (CheckResult(hr, "SetDisplayMode FullScreen"))
        return RESULT_DISPCHANGE_FAIL;
    SurfaceDesc primary;
    primary.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    primary.backBufferCount = 1;
    // One back buffer forms the flip chain.
    primary.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | (mIs3D ? uint32_t(DDSCAPS_3DDEVICE) : 0u);
    hr = CreateSurface(primary, &mPrimarySurface);
    if (CheckResult(hr, "CreateSurface FullScreen Primary"))
        return RESULT_SURFACE_FAIL;
    hr = mPrimarySurface->GetAttachedSurface(DDSCAPS_BACKBUFFER, &mSecondarySurface);
    if (CheckResult(hr, "GetAttachedSurface"))
        return RESULT_SURFACE_FAIL;
    // Both buffers are zeroed when the picture is narrower than the display, so the area outside
    // the presentation rectangle starts blank.
    if (mAspectCorrected) {
        ClearSurface(mPrimarySurface);
        ClearSurface(mSecondarySurface);
    }
    return CreateDrawSurfaceAndClipper("FullScreen", clipper);
}

int DDInterface::CreateDrawSurfaceAndClipper(const std::string& mode, Clipper** clipper)
{
    // The 3D path keeps its draw surface in video memory; otherwise it lives in system memory for
    // the software routines.
    HRESULT hr = MakeSurface(mWidth, mHeight,
                             mIs3D ? DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY | DDSCAPS_3DDEVICE
                                   : DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY,
                             &mDrawSurface);
    if (CheckResult(hr, ("CreateSurface " + mode + " DrawSurface").c_str()))
        return RESULT_SURFACE_FAIL;
    hr = mDD->CreateClipper(0, clipper);
    if (CheckResult(hr, ("CreateClipper " + mode).c_str()))
        return RESULT_FAIL;
    return RESULT_OK;
}

void DDInterface::MeasureRefreshRate()
{
    // Outside 60..100 Hz the report is not trusted and vsync pacing is off.
    uint32_t rate = 0;
    if (Failed(mDD->GetMonitorFrequency(&rate)) || rate < 60) {
        mRefreshRate = 60;
        mApp->SetVSyncBroken();
    } else if (rate > 100) {
        mRefreshRate = 100;
        mApp->SetVSyncBroken();
    } else {
        mRefreshRate = rate;
    }
    // For example, a rate of 75 gives 13 ms per refresh.
    mMillisecondsPerRefresh = 1000 / mRefreshRate;
}

int DDInterface::CreateCursorAreas()
{
    // The areas under the software cursor, saved and restored around each move.
    HRESULT hr =
        MakeSurface(mCursorWidth, mCursorHeight, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, &mOldCursorArea);
    if (CheckResult(hr, "CreateSurface OldCursorArea"))
        return RESULT_SURFACE_FAIL;
    hr = MakeSurface(mCursorWidth, mCursorHeight, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, &mNewCursorArea);
    if (CheckResult(hr, "CreateSurface NewCursorArea"))
        return RESULT_SURFACE_FAIL;
    mOldCursorAreaImage = new DDImage(this);
    mOldCursorAreaImage->AttachSurface(mOldCursorArea);
    mOldCursorAreaImage->ForceTransAlphaFlags(false, false);
    mNewCursorAreaImage = new DDImage(this);
    mNewCursorAreaImage->AttachSurface(mNewCursorArea);
    mNewCursorAreaImage->ForceTransAlphaFlags(false, false);
    return RESULT_OK;
}

int DDInterface::ReadPixelFormat()
{
    // Only 16- and 32-bit displays are drawn on.
    SurfaceDesc desc;
    mPrimarySurface->GetSurfaceDesc(&desc);
    const PixelFormat& pf = desc.pixelFormat;
    if (pf.bits != 16 && pf.bits != 32) {
        CheckResult(DDERR_INVALIDPIXELFORMAT, "GetSurfaceDesc");
        return RESULT_INVALID_COLORDEPTH;
    }
    mRGBBits = int32_t(pf.bits);
    mRedMask = int32_t(pf.redMask);
    mGreenMask = int32_t(pf.greenMask);
    mBlueMask = int32_t(pf.blueMask);
    // For example, 565 green 0x7E0 gives shift 5, high bit 10 and a width of 6.
    mRedShift = LowBit(pf.redMask);
    mGreenShift = LowBit(pf.greenMask);
    mBlueShift = LowBit(pf.blueMask);
    mRedBits = HighBit(pf.redMask) - mRedShift + 1;
    mGreenBits = HighBit(pf.greenMask) - mGreenShift + 1;
    mBlueBits = HighBit(pf.blueMask) - mBlueShift + 1;

    // Additive-blend saturation tables and the 8-bit-channel to display-channel tables.
    delete[] mRedAddTable;
    delete[] mGreenAddTable;
    delete[] mBlueAddTable;
    mRedAddTable = SaturationTable(mRedBits);
    mGreenAddTable = SaturationTable(mGreenBits);
    mBlueAddTable = SaturationTable(mBlueBits);
    for (uint32_t i = 0; i < 256; ++i) {
        // Maps each 8-bit channel onto the field; i = 255 gives the full mask.
        mRedTable[i] = (pf.redMask * i / 255) & pf.redMask;
        mGreenTable[i] = (pf.greenMask * i / 255) & pf.greenMask;
        mBlueTable[i] = (pf.blueMask * i / 255) & pf.blueMask;
    }
    return RESULT_OK;
}

void DDInterface::ConnectWindow(Window* window, bool windowed)
{
    // The visible part of the primary reaches the window on the main thread.
    // Only the rectangles that changed are scaled and sent; pointer positions come back in the
    // picture's pixels, whatever the window's size.
    mDD->SetVisibleSize(windowed ? mDisplayWidth : 0, windowed ? mDisplayHeight : 0);
    if (window && !window->IsMessageOnly()) {
        window->SetPictureSize(mDisplayWidth, mDisplayHeight);
        // The rectangle vector is owned by the presenter and reused across calls; rows are w * 4
        // bytes, that is 32-bit pixels.
        mDD->SetRegionPresenter([window, rects = std::vector<Bounds>()](const uint32_t* pixels, int w, int h,
                                                                        const SurfaceRect* changed, int count) mutable {
            rects.clear();
            for (int i = 0; i < count; ++i)
                rects.push_back(Bounds{changed[i].left, changed[i].top, changed[i].Width(), changed[i].Height()});
            window->Present(pixels, w * 4, w, h, rects.data(), count);
        });
    }
}

HRESULT DDInterface::CreateSurface(const SurfaceDesc& desc, Surface** out)
{
    ScopedLock lock(mCritSect);
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    if (!mDD7)
        return DDERR_NOTINITIALIZED; // asked before Init made the DirectDraw object
    HRESULT hr = mDD7->CreateSurface(desc, out);
    if (Failed(hr))
        return hr;
    // The format is checked against the existing primary or, while there is none, against the
    // primary just made. The surface just created is released if that format is neither 16 nor 32
    // bits.
    Surface* primary = mPrimarySurface ? mPrimarySurface : ((desc.caps & DDSCAPS_PRIMARYSURFACE) ? *out : nullptr);
    if (primary) {
        SurfaceDesc p;
        primary->GetSurfaceDesc(&p);
        const PixelFormat& f = p.pixelFormat;
        // For example, 565 has blue 0x1F < green 0x7E0 < red 0xF800, which counts as standard.
        gStandardChannelOrder = f.blueMask < f.greenMask && f.greenMask < f.redMask;
        if (f.bits != 16 && f.bits != 32) {
            SafeRelease(*out);
            return DDERR_INVALIDPIXELFORMAT;
        }
    }
    return hr;
}

void DDInterface::UseVideoMemoryDrawSurface(bool on)
{
    ScopedLock lock(mCritSect);
    mVideoMemoryDraw = on;
    if (!mDD)
        return;
    // Drawing in video memory needs the secondary surface; if it cannot be made, drawing falls
    // back to the system-memory draw surface.
    if (!mSecondarySurface && on) {
        if (Failed(MakeSurface(mWidth, mHeight, DDSCAPS_VIDEOMEMORY, &mSecondarySurface)))
            mVideoMemoryDraw = false;
    }
    delete mScreenImage;
    mScreenImage = new DDImage(this);
    mScreenImage->AttachSurface(mVideoMemoryDraw ? mSecondarySurface : mDrawSurface);
    // A video-memory screen image is marked so the software surface routines that test access
    // refuse it.
    mScreenImage->mNoSoftwareAccess = mVideoMemoryDraw;
    mScreenImage->mInVideoMemory = mVideoMemoryDraw;
    mScreenImage->ForceTransAlphaFlags(false, false);
}

void DDInterface::Cleanup()
{
    ScopedLock lock(mCritSect);
    mInitialized = false;
    mCursorOnScreen = false;
    if (mD3DInterface)
        mD3DInterface->ReleaseAll();
    // The cursor images go before the surfaces they are attached to, and the DirectDraw object
    // goes last.
    delete mOldCursorAreaImage;
    mOldCursorAreaImage = nullptr;
    delete mNewCursorAreaImage;
    mNewCursorAreaImage = nullptr;
    SafeRelease(mOldCursorArea);
    SafeRelease(mNewCursorArea);
    delete mScreenImage;
    mScreenImage = nullptr;
    SafeRelease(mDrawSurface);
    SafeRelease(mSecondarySurface);
    SafeRelease(mPrimarySurface);
    if (mDD) {
        mDD->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
        SafeRelease(mDD);
    }
    SafeRelease(mDD7);
}

void DDInterface::ClearSurface(Surface* surface)
{
    if (!surface)
        return;
    SurfaceDesc d;
    if (Failed(surface->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY)))
        return;
    // Cleared row by row because pitch can exceed width times pixel size.
    for (int y = 0; y < d.height; ++y)
        std::fill_n(static_cast<uint8_t*>(d.surface) + size_t(y) * d.pitch, size_t(d.width) * d.pixelFormat.bits / 8,
                    uint8_t(0));
    surface->Unlock();
}

bool DDInterface::SplitBlit(const SurfaceRect& dest, const SurfaceRect& src, HRESULT& hr)
{
    const int half = mApp->GetDisplayOptions().mHeight / 2;
    const int middle = dest.top + half;
    const int bottom = dest.top + mHeight;
    const int screenHeight = mDesktopHeight;
    uint32_t start = TickMs();
    bool seen = false;
    uint32_t seenLine = 0;
    bool split = false;
    // Polls for up to 200 ms. While the beam is above the middle of the picture it is noted; the
    // first reading below the middle (or during vertical blank) after that starts the split.
    while (TickMs() - start < 200) {
        uint32_t line = 0;
        HRESULT r = mDD->GetScanLine(&line);
        if (Succeeded(r)) {
            if (middle - int(line) > 0 && int(line) < screenHeight) {
                seen = true;
                seenLine = line;
                continue;
            }
        } else if (r != DDERR_VERTICALBLANKINPROGRESS) {
            break;
        }
        if (seen) {
            split = true;
            break;
        }
    }
    if (!split) {
        // Redraw stops trying the split after three failures in a row.
        ++mScanLineFailures;
        return false;
    }
    mScanLineFailures = 0;
    SurfaceRect upperDest{dest.left, dest.top, dest.right, middle};
    SurfaceRect upperSrc{src.left, src.top, src.right, src.top + half};
    // The upper half is sent while the beam is in the lower half.
    mPrimarySurface->Blt(&upperDest, mDrawSurface, &upperSrc, DDBLT_WAIT);
    uint32_t waitStart = TickMs();
    for (;;) {
        uint32_t line = 0;
        // Waits until the beam has wrapped past the line it was seen on, or has passed the bottom,
        // before sending the lower half.
        if (Succeeded(mDD->GetScanLine(&line)) && (line < seenLine || bottom - int(line) <= 0))
            break;
        if (TickMs() - waitStart > 200) // a beam that never comes round must not hang the frame
            break;
    }
    SurfaceRect lowerDest{dest.left, middle, dest.right, dest.bottom};
    SurfaceRect lowerSrc{src.left, src.top + half, src.right, src.bottom};
    hr = mPrimarySurface->Blt(&lowerDest, mDrawSurface, &lowerSrc, DDBLT_WAIT);
    return true;
}

bool DDInterface::Redraw(TRect<int>* rect)
{
    ScopedLock lock(mCritSect);
    if (!mInitialized)
        return false;
    mInRedraw = true;
    if (mIs3D) {
        if (!D3DInterface::ErrorText().empty()) {
            mInRedraw = false;
            mIs3D = false;
            return false;
        }
        mD3DInterface->FinishScene();
    }
    const DisplayOptions opt = mApp->GetDisplayOptions();
    TRect<int> dst, src;
    // A partial rectangle is used only when the picture is not scaled; otherwise the whole picture
    // goes to the presentation rectangle.
    if (rect && !mAspectCorrected) {
        dst = src = *rect;
    } else {
        dst = mPresentationRect;
        src = TRect<int>(0, 0, mWidth, mHeight);
    }
    SurfaceRect d = ToSurfaceRect(dst, kClientOriginX, kClientOriginY), s = ToSurfaceRect(src);

    SurfaceDesc lockDesc;
    if (Succeeded(mDrawSurface->Lock(nullptr, &lockDesc, DDLOCK_WAIT | DDLOCK_READONLY)))
        mDrawSurface->Unlock();

    HRESULT hr = DD_OK;
    const char* label = "Redraw Windowed";
    const bool vsync = opt.mWaitForVSync && !opt.mSoftVSyncWait;
    if (mIsWindowed && !mVideoMemoryDraw) {
        mCursorDrawnX = mCursorX;
        mCursorDrawnY = mCursorY;
        // In system-memory windowed mode the cursor is drawn into the draw surface for the blit,
        // and the background under it is put back afterwards.
        DrawSoftwareCursor(mDrawSurface, false);
        bool blitted = false;
        if (vsync) {
            if (mScanLineFailures < 3)
                blitted = SplitBlit(d, s, hr);
            if (!blitted)
                mDD->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN);
        }
        if (!blitted)
            hr = mPrimarySurface->Blt(&d, mDrawSurface, &s, DDBLT_WAIT);
        if (mCursorOnScreen) {
            RestoreUnderCursor(mDrawSurface, false);
            mCursorOnScreen = true;
        }
    } else if (mIsWindowed) {
        if (vsync)
            mDD->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN);
        mCursorDrawnX = mCursorX;
        mCursorDrawnY = mCursorY;
        DrawSoftwareCursor(mSecondarySurface, false);
        hr = mPrimarySurface->Blt(&d, mSecondarySurface, &s, DDBLT_WAIT);
    } else if (!opt.mSystemPopupShowing && opt.mFullScreenPageFlip) {
        // The draw surface is copied into the back buffer unless drawing already happened there.
        if (!mVideoMemoryDraw)
            mSecondarySurface->Blt(&d, mDrawSurface, &s, DDBLT_WAIT);
        mCursorDrawnX = mCursorX;
        mCursorDrawnY = mCursorY;
        DrawSoftwareCursor(mSecondarySurface, true);
        hr = mPrimarySurface->Flip(nullptr, DDFLIP_WAIT);
        label = "Redraw FullScreen Flip";
    } else {
        hr = mPrimarySurface->Blt(&d, mDrawSurface, &s, DDBLT_WAIT);
        label = "Redraw FullScreen Blt";
    }
    mInRedraw = false;
    const bool ok = !CheckResult(hr, label);
    // Counts presents that sent nothing while a presenter is hooked; any present that sends a
    // change resets the count.
    if (mDD->PresentIfChanged())
        mUnchangedPresents = 0;
    else if (mDD->HasPresenter())
        ++mUnchangedPresents;
    return ok;
}

bool DDInterface::PresentPending()
{
    ScopedLock lock(mCritSect);
    return mDD && mDD->PresentIfChanged();
}

// ---- software cursor ----

TRect<int> DDInterface::CellAt(int x, int y) const
{
    // The cursor cell is centred on the point.
    return TRect<int>(x - mCursorWidth / 2, y - mCursorHeight / 2, mCursorWidth, mCursorHeight);
}

void DDInterface::DrawCursorPicture(Image* target, int x, int y)
{
    if (!target || !mCursorImage)
        return;
    Graphics g(target);
    g.DrawImage(mCursorImage, x + (mCursorWidth - mCursorImage->GetWidth()) / 2,
                y + (mCursorHeight - mCursorImage->GetHeight()) / 2);
}

bool DDInterface::SaveUnder(Surface* area, Surface* surface, const TRect<int>& cell, bool toScreen, TRect<int>& part)
{
    const int ox = toScreen ? kClientOriginX : 0, oy = toScreen ? kClientOriginY : 0;
    // Saves the part of the cell inside the presentation rectangle at the same offset within the
    // area. If the blit fails, it retries with that part also cut to the primary's size.
    part = Intersect(cell, mPresentationRect);
    TRect<int> rel(part.mX - cell.mX, part.mY - cell.mY, part.mWidth, part.mHeight);
    SurfaceRect r = ToSurfaceRect(rel), t = ToSurfaceRect(part, ox, oy);
    if (Succeeded(area->Blt(&r, surface, &t, DDBLT_WAIT)))
        return true;
    SurfaceDesc pd;
    mPrimarySurface->GetSurfaceDesc(&pd);
    part = Intersect(part, TRect<int>(0, 0, pd.width, pd.height));
    rel = TRect<int>(part.mX - cell.mX, part.mY - cell.mY, part.mWidth, part.mHeight);
    r = ToSurfaceRect(rel);
    t = ToSurfaceRect(part, ox, oy);
    return Succeeded(area->Blt(&r, surface, &t, DDBLT_WAIT));
}

void DDInterface::DrawSoftwareCursor(Surface* surface, bool toScreen)
{
    if (!mCursorImage || !mPrimarySurface || !surface) {
        mCursorOnScreen = false;
        return;
    }
    const int ox = toScreen ? kClientOriginX : 0, oy = toScreen ? kClientOriginY : 0;
    const TRect<int> cell = CellAt(mCursorDrawnX, mCursorDrawnY);
    TRect<int> part;
    mCursorOnScreen = SaveUnder(mOldCursorArea, surface, cell, toScreen, part);
    // Without 3D, the picture is drawn directly into the draw surface through the screen image;
    // otherwise it is composed in the new area and blitted.
    if (surface == mDrawSurface && !mIs3D) {
        DrawCursorPicture(mScreenImage, cell.mX, cell.mY);
        return;
    }
    TRect<int> rel(part.mX - cell.mX, part.mY - cell.mY, part.mWidth, part.mHeight);
    SurfaceRect r = ToSurfaceRect(rel), t = ToSurfaceRect(part, ox, oy);
    mNewCursorArea->Blt(&r, mOldCursorArea, &r, DDBLT_WAIT);
    DrawCursorPicture(mNewCursorAreaImage, 0, 0);
    surface->Blt(&t, mNewCursorArea, &r, DDBLT_WAIT);
}

void DDInterface::RestoreUnderCursor(Surface* surface, bool toScreen)
{
    if (!mCursorOnScreen || !mPrimarySurface || !surface)
        return;
    const int ox = toScreen ? kClientOriginX : 0, oy = toScreen ? kClientOriginY : 0;
    const TRect<int> cell = CellAt(mCursorDrawnX, mCursorDrawnY);
    // Cut to the logical screen, not to the presentation rectangle used when saving.
    const TRect<int> part = Intersect(cell, TRect<int>(0, 0, mWidth, mHeight));
    TRect<int> rel(part.mX - cell.mX, part.mY - cell.mY, part.mWidth, part.mHeight);
    SurfaceRect r = ToSurfaceRect(rel), t = ToSurfaceRect(part, ox, oy);
    surface->Blt(&t, mOldCursorArea, &r, DDBLT_WAIT);
    mCursorOnScreen = false;
}

void DDInterface::MoveCursorOnScreen(Surface* surface, bool toScreen, int x, int y)
{
    if (!mCursorImage || !mPrimarySurface || !surface) {
        mCursorOnScreen = false;
        return;
    }
    const int ox = toScreen ? kClientOriginX : 0, oy = toScreen ? kClientOriginY : 0;
    const TRect<int> oldCell = CellAt(mCursorDrawnX, mCursorDrawnY), newCell = CellAt(x, y);
    const TRect<int> oldPart = Intersect(oldCell, mPresentationRect);
    const TRect<int> oldRel(oldPart.mX - oldCell.mX, oldPart.mY - oldCell.mY, oldPart.mWidth, oldPart.mHeight);
    TRect<int> newPart;
    SaveUnder(mNewCursorArea, surface, newCell, toScreen, newPart);
    const TRect<int> newRel(newPart.mX - newCell.mX, newPart.mY - newCell.mY, newPart.mWidth, newPart.mHeight);

    // Where the cells overlap the screen shows the old cursor: take the saved background instead.
    const int dx = x - mCursorDrawnX, dy = y - mCursorDrawnY;
    // For example, a move of dx = 4 with a 32-pixel cell overlaps the old cell at (4, 0, 28, 32),
    // which is (0, 0, 28, 32) in the new cell.
    const TRect<int> overlapOld =
        Intersect(TRect<int>(dx, dy, mCursorWidth, mCursorHeight), TRect<int>(0, 0, mCursorWidth, mCursorHeight));
    if (overlapOld.mWidth > 0 && overlapOld.mHeight > 0) {
        SurfaceRect inNew =
            ToSurfaceRect(TRect<int>(overlapOld.mX - dx, overlapOld.mY - dy, overlapOld.mWidth, overlapOld.mHeight));
        SurfaceRect inOld = ToSurfaceRect(overlapOld);
        // The old background goes into the new area where the cells overlap, and the cursor is
        // drawn onto the old area at its new offset. Restoring the old cell then leaves the cursor
        // showing where the two overlap.
        mNewCursorArea->Blt(&inNew, mOldCursorArea, &inOld, DDBLT_WAIT);
        DrawCursorPicture(mOldCursorAreaImage, dx, dy);
    }
    SurfaceRect oldTarget = ToSurfaceRect(oldPart, ox, oy), oldR = ToSurfaceRect(oldRel);
    surface->Blt(&oldTarget, mOldCursorArea, &oldR, DDBLT_WAIT);
    // The new cell's background becomes the saved area for the next move, before the cursor is
    // drawn onto the new area and blitted out.
    mOldCursorArea->Blt(nullptr, mNewCursorArea, nullptr, DDBLT_WAIT);
    DrawCursorPicture(mNewCursorAreaImage, 0, 0);
    SurfaceRect newTarget = ToSurfaceRect(newPart, ox, oy), newR = ToSurfaceRect(newRel);
    surface->Blt(&newTarget, mNewCursorArea, &newR, DDBLT_WAIT);
    mCursorDrawnX = x;
    mCursorDrawnY = y;
}

void DDInterface::MoveSoftwareCursor(int x, int y)
{
    mCursorX = x;
    mCursorY = y;
    if (mInRedraw)
        return; // the present under way draws the cursor at this position
    ScopedLock lock(mCritSect);
    if (!mInitialized)
        return;
    if (mCursorOnScreen) {
        MoveCursorOnScreen(mPrimarySurface, true, x, y);
    } else {
        mCursorDrawnX = x;
        mCursorDrawnY = y;
        DrawSoftwareCursor(mPrimarySurface, true);
    }
}

bool DDInterface::SetSoftwareCursorImage(Image* image)
{
    ScopedLock lock(mCritSect);
    if (image == mCursorImage)
        return false;
    // The cursor thread draws the picture: its caches are built here, on the caller's thread,
    // so that drawing from the cursor thread only reads them.
    if (MemoryImage* m = dynamic_cast<MemoryImage*>(image)) {
        m->UpdateAlphaFlags();
        // Once the pixel format has been read the driver's format is used; before that, the
        // image's own display format.
        const NativeDisplay* format = mRGBBits ? static_cast<const NativeDisplay*>(this) : &m->DisplayFormat();
        m->GetNativeAlphaBits(format);
        m->GetRLAlphaRuns();
        m->GetRLAdditiveRuns(format);
    }
    mCursorImage = image;
    return true;
}

void DDInterface::AddImage(DDImage* image)
{
    ScopedLock lock(mCritSect);
    mDDImageSet.insert(image);
}

void DDInterface::RemoveImage(DDImage* image)
{
    ScopedLock lock(mCritSect);
    mDDImageSet.erase(image);
}

void DDInterface::RemoveImageTextures(MemoryImage* image)
{
    mD3DInterface->RemoveImageTextures(image);
}

bool DDInterface::Run3DTest(Window* window)
{
    const DisplayOptions opt = mApp->GetDisplayOptions();
    // Runs only when auto or test 3D is set and no tester exists yet, so it runs at most once per
    // driver.
    if (mD3DTester || (!opt.mAuto3D && !opt.mTest3D))
        return false;
    mD3DTester = new D3DTester(mApp);
    mD3DTester->SetVidMemoryLimits(uint32_t(opt.mMinVidMemory), uint32_t(opt.mRecVidMemory));
    mD3DTester->Run(window, mDD7);
    const bool failed = !mD3DTester->mFailureReason.empty(), warned = !mD3DTester->mWarning.empty();
    // Auto mode turns 3D on only when there is neither a failure nor a warning. A failure always
    // turns it off, as does a warning on a new result.
    if (opt.mAuto3D && !failed && !warned)
        mIs3D = true;
    if (failed)
        mIs3D = false;
    if (mD3DTester->mIsNewResult && (failed || warned))
        mIs3D = false;
    return true;
}

} // namespace Kivo
