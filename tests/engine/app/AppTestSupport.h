#pragma once
// An application with an injected clock and sleep, private settings and data folders, and an
// exit that throws instead of ending the test program.
#include "engine/app/KivoAppBase.h"

#include "common/TempDir.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace qvtest {

struct ExitCalled {
    int code;
};

// Points the per-user folders at a scratch folder for the life of one test.
class UserFolders {
public:
    UserFolders()
    {
        ::setenv("XDG_CONFIG_HOME", (mTmp.Path() + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (mTmp.Path() + "/data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", mTmp.Path().c_str(), 1);
    }
    const TempDir& Tmp() const { return mTmp; }

private:
    TempDir mTmp;
};

class TestApp : public Kivo::KivoAppBase {
public:
    TestApp()
    {
        mClock = [this] { return fakeNow; };
        mSleep = [this](uint32_t ms) {
            fakeNow += ms;
            events += 'S';
        };
        mExitFunction = [](int code) { throw ExitCalled{code}; };
        mCompanyName = "Test Company";
        mProductName = "TestProduct";
        mRegistryKey = "Test Company\\Qvt";
        mWidth = 800;
        mHeight = 600;
        mTimeLoaded = mLastPresentTime = fakeNow;
        mNextDrawTime = fakeNow;
    }

    void UpdateFrame() override
    {
        events += 'U';
        KivoAppBase::UpdateFrame();
    }
    bool DrawChangedAreas() override
    {
        events += 'D';
        fakeNow += presentCost;
        if (alwaysPresent)
            mForcePresent = true;
        return KivoAppBase::DrawChangedAreas();
    }
    void BeforeReadSettings() override { order.push_back("BeforeReadSettings"); }
    void LoadSettingsFromRegistry() override
    {
        order.push_back("LoadSettingsFromRegistry");
        KivoAppBase::LoadSettingsFromRegistry();
    }
    void SaveSettingsToRegistry() override
    {
        order.push_back("SaveSettingsToRegistry");
        KivoAppBase::SaveSettingsToRegistry();
    }
    void BeforeDisplaySetup() override { order.push_back("BeforeDisplaySetup"); }
    void CreateMainWindow() override
    {
        order.push_back("CreateMainWindow");
        KivoAppBase::CreateMainWindow();
    }
    void OnEngineInit() override { order.push_back("OnEngineInit"); }
    void OnShutdown() override { order.push_back("OnShutdown"); }
    void OnCloseRequested() override { order.push_back("OnCloseRequested"); }
    void ActivateMainWindow(uintptr_t first, intptr_t second) override
    {
        order.push_back("ActivateMainWindow");
        KivoAppBase::ActivateMainWindow(first, second);
    }

    // Runs loop passes until the clock reaches the given time.
    void RunUntil(uint32_t time)
    {
        while (int32_t(fakeNow - time) < 0)
            PumpOnce(nullptr);
    }

    uint32_t fakeNow = 1000;
    uint32_t presentCost = 0;
    bool alwaysPresent = false;
    std::string events;
    std::vector<std::string> order;
};

} // namespace qvtest
