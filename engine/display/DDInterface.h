#pragma once
// The display driver: the frame image that each frame is drawn into and its presentation on the
// main window.
#include "engine/app/CriticalLock.h"
#include "engine/graphics/TRect.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plat {
class Window;
}

namespace Kivo {

class KivoAppBase;
class Image;

class DDInterface {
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

    explicit DDInterface(KivoAppBase* app);
    virtual ~DDInterface();

    // Sets the driver up for the window; starts with Cleanup. A result code above.
    int Init(plat::Window* window, bool windowed);
    void Cleanup();
    // Presents the frame (null = all of it); false when not initialised or the present failed.
    bool Redraw(TRect<int>* rect = nullptr);
    static std::string GetResultName(int result);

    KivoAppBase* mApp;
    bool mIs3D = false;
    CriticalLock mCritSect;
    int mWidth = 0, mHeight = 0;
    int mDisplayWidth = 0, mDisplayHeight = 0;
    TRect<int> mPresentationRect;
    uint32_t mRefreshRate = 60;
    uint32_t mMillisecondsPerRefresh = 16;
    bool mInitialized = false;
    plat::Window* mHWnd = nullptr;
    bool mIsWindowed = true;
    // The image the frame is drawn into; null until images exist.
    Image* mScreenImage = nullptr;
    std::string mErrorString;

private:
    std::vector<uint32_t> mFrame;
};

} // namespace Kivo
