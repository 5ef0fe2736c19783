#pragma once
// What the display driver needs of the application: the settings it reads at Init, the two
// values it writes back, the demo and registry services of the 3D test and the 3D hook. The
// application object implements it; tests give a plain one.
#include "engine/core/AspectRatio.h"
#include "engine/graphics/TRect.h"

#include <cstdint>
#include <string>

namespace plat {
class RegistryStore;
}

namespace Kivo {

struct DisplayOptions {
    int32_t mWidth = 800, mHeight = 600;
    int32_t mColorDepth = 32;
    std::string mRegistryKey;
    bool mSystemPopupShowing = false;
    bool mFullScreenPageFlip = true;
    bool mWaitForVSync = false;
    bool mSoftVSyncWait = true;
    bool mAuto3D = false;
    bool mTest3D = false;
    int32_t mMinVidMemory = 6;
    int32_t mRecVidMemory = 14;
    bool mWideDrawBuffer = false;
    bool mUseHackAspect = false;
    AspectRatio mHackAspect{4, 3};
};

class DisplayHost {
public:
    virtual ~DisplayHost() = default;

    virtual DisplayOptions GetDisplayOptions() { return {}; }
    virtual void SetScreenBounds(const TRect<int>&) { }
    virtual void SetVSyncBroken() { }
    virtual bool IsMinimized() { return false; }
    virtual bool IsPlayingDemo() { return false; }
    // A demo being recorded stores the value; one being played replaces it.
    virtual void SyncStringWithDemo(std::string&) { }
    virtual void SyncBoolWithDemo(bool&) { }
    virtual void On3DTestResult() { }
    // The registry holding the application's key; null when there is none.
    virtual plat::RegistryStore* GetRegistry() { return nullptr; }
    // Writes a text value below the application's key ("Test3D\RuntimeError"); true when stored.
    virtual bool WriteRegistryText(const std::string&, const std::string&) { return false; }
};

} // namespace Kivo
