#pragma once
// The display driver: owns the visible (primary) surface, the off-screen draw surface every frame
// is drawn into, in full screen the back buffer of a flip chain, and two small surfaces for the
// software cursor; lays the picture out on the window or display mode, derives the display's
// pixel format and the tables of the surface pixel routines, presents by blit or flip and keeps
// a software cursor drawn over the visible picture between frames.
#include "engine/core/AspectRatio.h"
#include "engine/core/CriticalLock.h"
#include "engine/display/DisplayHost.h"
#include "engine/graphics/NativeDisplay.h"
#include "engine/graphics/TRect.h"
#include "platform/dx/DxResult.h"
#include "platform/surface/SurfaceDesc.h"

#include <atomic>
#include <memory>
#include <cstdint>
#include <set>
#include <string>

namespace plat {
class Clipper;
class DirectDraw;
class Surface;
class Window;
} // namespace plat

namespace Kivo {

class D3DInterface;
class D3DTester;
class DDImage;
class Image;
class MemoryImage;

// True when a (this) is narrower than b: c·b / d < a or c < a·d / b for c:d and a:b.
bool IsNarrowerThan(const AspectRatio& self, const AspectRatio& other);

// Process-wide: the primary's blue mask lies below its green mask, and green below red.
extern bool gStandardChannelOrder;

class DDInterface : public NativeDisplay {
public:
    enum {
        RESULT_OK = 0,
        RESULT_FAIL = 1,
        RESULT_DD_CREATE_FAIL = 2,
        RESULT_SURFACE_FAIL = 3,
        RESULT_EXCLUSIVE_FAIL = 4,
        RESULT_DISPCHANGE_FAIL = 5,
        RESULT_INVALID_COLORDEPTH = 6,
        RESULT_3D_FAIL = 7,
    };

    // app may be null (a driver without an application gets a plain host); the application
    // object passes itself, as it is the display host and the images' host.
    explicit DDInterface(DisplayHost* app);
    ~DDInterface() override;
    DDInterface(const DDInterface&) = delete;
    DDInterface& operator=(const DDInterface&) = delete;

    int Init(plat::Window* window, bool windowed);
    static std::string GetResultName(int result);
    void Cleanup();
    bool Redraw(TRect<int>* rect = nullptr);
    plat::HRESULT CreateSurface(const plat::SurfaceDesc& desc, plat::Surface** out);
    bool CheckResult(plat::HRESULT hr, const char* label);
    DDImage* GetFrameImage() { return mScreenImage; }
    void UseVideoMemoryDrawSurface(bool on);
    bool SetSoftwareCursorImage(Image* image);
    void MoveSoftwareCursor(int x, int y);
    void DrawSoftwareCursor(plat::Surface* surface, bool toScreen);
    void MoveCursorOnScreen(plat::Surface* surface, bool toScreen, int x, int y);
    void RestoreUnderCursor(plat::Surface* surface, bool toScreen);
    void AddImage(DDImage* image);
    void RemoveImage(DDImage* image);
    void RemoveImageTextures(MemoryImage* image);
    void ClearSurface(plat::Surface* surface);
    bool Run3DTest(plat::Window* window);
    // Main thread: shows the primary again when the cursor thread changed it since the last
    // present. The main loop calls it every pass.
    bool PresentPending();
    // Takes the desktop size and format of the system into the display configuration.
    static void UseSystemDesktop();

    DisplayHost* mApp;
    D3DInterface* mD3DInterface = nullptr;
    D3DTester* mD3DTester = nullptr;
    bool mIs3D = false;
    CriticalLock mCritSect;
    std::atomic<bool> mInRedraw{false};
    plat::DirectDraw* mDD = nullptr;
    plat::DirectDraw* mDD7 = nullptr; // the same object, its own reference
    plat::Surface* mPrimarySurface = nullptr;
    plat::Surface* mSecondarySurface = nullptr;
    plat::Surface* mDrawSurface = nullptr;
    int32_t mWidth = 800, mHeight = 600;
    AspectRatio mAspect;
    int32_t mDesktopWidth = 0, mDesktopHeight = 0;
    AspectRatio mDesktopAspect;
    bool mAspectCorrected = false;
    int32_t mDisplayWidth = 0, mDisplayHeight = 0;
    AspectRatio mDisplayAspect;
    TRect<int> mPresentationRect;
    int32_t mColorDepth = 32;
    uint32_t mRefreshRate = 60;
    uint32_t mMillisecondsPerRefresh = 16;
    int32_t mScanLineFailures = 0;
    int32_t* mRedAddTable = nullptr;
    int32_t* mGreenAddTable = nullptr;
    int32_t* mBlueAddTable = nullptr;
    uint32_t mRedTable[256] = {};
    uint32_t mGreenTable[256] = {};
    uint32_t mBlueTable[256] = {};
    bool mInitialized = false;
    plat::Window* mHWnd = nullptr;
    bool mIsWindowed = true;
    DDImage* mScreenImage = nullptr;
    std::set<DDImage*> mDDImageSet;
    bool mVideoMemoryDraw = false;
    int32_t mInitCount = 0;
    int32_t mCursorWidth = 64, mCursorHeight = 64;
    std::atomic<int32_t> mCursorX{0}, mCursorY{0};
    int32_t mCursorDrawnX = 0, mCursorDrawnY = 0;
    Image* mCursorImage = nullptr;
    bool mCursorOnScreen = false;
    plat::Surface* mOldCursorArea = nullptr;
    plat::Surface* mNewCursorArea = nullptr;
    DDImage* mOldCursorAreaImage = nullptr;
    DDImage* mNewCursorAreaImage = nullptr;
    std::string mErrorString;
    // Frames in a row whose present showed no pixel changed (the application then draws less).
    int32_t mUnchangedPresents = 0;

private:
    // The steps of Init; each int is a RESULT_ value.
    int CreateDirectDraw(plat::Window* window);
    void SetRequestedGeometry(const DisplayOptions& opt, plat::Window* window, bool windowed);
    // Where the logical screen shows when its aspect is narrower than the window's or desktop's.
    void FitWindowedAspect(const DisplayOptions& opt);
    void FitFullScreenAspect(const DisplayOptions& opt);
    int CreateWindowedSurfaces(const DisplayOptions& opt, plat::Window* window, plat::Clipper** clipper);
    int CreateFullScreenSurfaces(const DisplayOptions& opt, plat::Window* window, plat::Clipper** clipper);
    // The off-screen draw surface and the clipper; mode names the step in error reports.
    int CreateDrawSurfaceAndClipper(const std::string& mode, plat::Clipper** clipper);
    void MeasureRefreshRate();
    int CreateCursorAreas();
    int ReadPixelFormat();
    void ConnectWindow(plat::Window* window, bool windowed);

    std::unique_ptr<DisplayHost> mDefaultHost;
    plat::HRESULT MakeSurface(int width, int height, uint32_t caps, plat::Surface** out);
    bool SplitBlit(const plat::SurfaceRect& dest, const plat::SurfaceRect& src, plat::HRESULT& hr);
    // Draws the cursor picture centred in the cell whose origin is (x, y) of the target.
    void DrawCursorPicture(Image* target, int x, int y);
    TRect<int> CellAt(int x, int y) const;
    // Copies what lies under the visible part of a cell into area; false when it cannot.
    bool SaveUnder(plat::Surface* area, plat::Surface* surface, const TRect<int>& cell, bool toScreen,
                   TRect<int>& part);
};

} // namespace Kivo
