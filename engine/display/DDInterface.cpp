#include "engine/display/DDInterface.h"

#include "engine/app/KivoAppBase.h"
#include "platform/window/Window.h"

#include <algorithm>

namespace Kivo {

DDInterface::DDInterface(KivoAppBase* app) : mApp(app) {}

DDInterface::~DDInterface()
{
    Cleanup();
}

int DDInterface::Init(plat::Window* window, bool windowed)
{
    Cleanup();
    ScopedLock lock(mCritSect);
    if (!window) {
        mErrorString = "no window";
        return RESULT_DD_CREATE_FAIL;
    }
    mHWnd = window;
    mIsWindowed = windowed;
    mWidth = mApp ? mApp->mWidth : 800;
    mHeight = mApp ? mApp->mHeight : 600;
    if (mWidth <= 0 || mHeight <= 0) {
        mErrorString = "no screen size";
        return RESULT_SURFACE_FAIL;
    }
    mDisplayWidth = mWidth;
    mDisplayHeight = mHeight;
    plat::Bounds b = window->PresentationRect(mWidth, mHeight);
    mPresentationRect = TRect<int>(b.x, b.y, b.width, b.height);
    int rate = window->RefreshRate();
    mRefreshRate = uint32_t(std::clamp(rate <= 0 ? 60 : rate, 60, 100));
    mMillisecondsPerRefresh = 1000 / mRefreshRate;
    mFrame.assign(size_t(mWidth) * size_t(mHeight), 0);
    mInitialized = true;
    return RESULT_OK;
}

void DDInterface::Cleanup()
{
    ScopedLock lock(mCritSect);
    mInitialized = false;
    mFrame.clear();
}

bool DDInterface::Redraw(TRect<int>*)
{
    ScopedLock lock(mCritSect);
    if (!mInitialized || !mHWnd)
        return false;
    return mHWnd->Present(mFrame.data(), mWidth * 4, mWidth, mHeight);
}

std::string DDInterface::GetResultName(int result)
{
    static const char* const kNames[] = {"RESULT_OK", "RESULT_FAIL", "RESULT_DD_CREATE_FAIL", "RESULT_SURFACE_FAIL",
                                         "RESULT_EXCLUSIVE_FAIL", "RESULT_DISPCHANGE_FAIL",
                                         "RESULT_INVALID_COLORDEPTH"};
    if (result >= 0 && result < int(sizeof(kNames) / sizeof(kNames[0])))
        return kNames[result];
    return "RESULT_UNKNOWN";
}

} // namespace Kivo
