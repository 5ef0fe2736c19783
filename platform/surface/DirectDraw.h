#pragma once
// The DirectDraw-style display object: cooperative level, display modes, surface, clipper and
// palette creation, monitor frequency, beam position, video memory and adapter identity, over
// the faked hardware of DisplayConfig. The primary surface reaches the screen through a
// presenter that the window layer supplies; presentation happens on the main thread only.
#include "platform/surface/Clipper.h"
#include "platform/surface/DisplayState.h"
#include "platform/surface/Palette.h"
#include "platform/surface/Surface.h"

#include <functional>
#include <memory>
#include <vector>

namespace plat {

class DirectDraw : public RefCounted {
public:
    // Receives the visible picture as 32-bit XRGB words (top byte 0), width × height, row-major,
    // when some pixel of it changed.
    using Presenter = std::function<void(const uint32_t* pixels, int width, int height)>;
    // The same picture and the rectangles of it that differ from the last one handed over. It is
    // called whenever the primary was written to, with no rectangle when no pixel changed (the
    // window may have lost its pixels and need the picture again).
    using RegionPresenter =
        std::function<void(const uint32_t* pixels, int width, int height, const SurfaceRect* changed, int count)>;

    explicit DirectDraw(const DisplayConfig& config);

    HRESULT SetCooperativeLevel(void* window, uint32_t flags);
    HRESULT SetDisplayMode(int width, int height, int bitsPerPixel);
    HRESULT CreateSurface(const SurfaceDesc& desc, Surface** out);
    HRESULT CreateClipper(uint32_t flags, Clipper** out);
    HRESULT CreatePalette(uint32_t caps, const PaletteEntry* entries, Palette** out);
    HRESULT GetMonitorFrequency(uint32_t* hz) const;
    HRESULT WaitForVerticalBlank(uint32_t flags) const;
    HRESULT GetScanLine(uint32_t* line) const;
    HRESULT GetAvailableVidMem(uint32_t caps, uint32_t* total, uint32_t* free) const;
    HRESULT GetDeviceIdentifier(DeviceIdentifier* out, uint32_t flags) const;
    HRESULT FlipToGDISurface() { return DD_OK; }

    const DisplayConfig& Config() const { return mState->config; }
    PixelFormat DisplayFormat() const { return mState->DisplayFormat(); }
    Surface* Primary() const { return mState->primary; }

    // Presentation: the part of the primary shown is width × height from its top-left corner
    // (the window's client area, or the whole display mode).
    void SetPresenter(Presenter presenter) { mPresenter = std::move(presenter); }
    void SetRegionPresenter(RegionPresenter presenter) { mRegionPresenter = std::move(presenter); }
    void SetVisibleSize(int width, int height)
    {
        mVisibleWidth = width;
        mVisibleHeight = height;
    }
    bool PrimaryChanged() const { return mState->primaryChanged; }
    bool HasPresenter() const { return mPresenter || mRegionPresenter; }
    // When the primary was written to since the last call, compares the visible picture with the
    // one handed over last and hands it to the presenters; true when some pixel changed.
    bool PresentIfChanged();
    // Rows of the picture compared as one band: the changed rectangles are whole bands high.
    static constexpr int kBandRows = 16;

protected:
    ~DirectDraw() override = default;

private:
    std::shared_ptr<DisplayState> mState;
    Presenter mPresenter;
    RegionPresenter mRegionPresenter;
    int mVisibleWidth = 0, mVisibleHeight = 0;
    // The picture handed over last, width mPresentWidth.
    std::vector<uint32_t> mPresentBuffer;
    int mPresentWidth = 0;
    std::vector<SurfaceRect> mChanged;
};

// Makes a DirectDraw object over the current display configuration.
HRESULT DirectDrawCreate(DirectDraw** out);

} // namespace plat
