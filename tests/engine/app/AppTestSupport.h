/*
 * Test scaffolding for the application: TestApp derives from KivoAppBase, swaps its clock and
 * sleep for a counter that moves only when the app sleeps or draws, makes the exit function throw,
 * and fixes the company, product, registry key and screen size. Its overrides log each update,
 * draw and sleep in events and each lifecycle hook in order, then call the base, so tests can
 * check sequences. UserFolders points the XDG folders at a scratch folder, and ExitOfInitialize
 * turns a thrown exit into a return value.
 */
#pragma once
// An application with an injected clock and sleep, private settings and data folders, and an
// exit that throws instead of ending the test program.
#include "engine/app/AppSettings.h"
#include "engine/app/DemoSession.h"
#include "engine/app/DialogStack.h"
#include "engine/app/KivoAppBase.h"
#include "engine/app/MainWindow.h"
#include "engine/app/MessageRouter.h"
#include "engine/app/SystemScreensaver.h"
#include "engine/app/VolumeControl.h"

#include "common/TempDir.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

// Thrown by the exit function in place of ending the process, carrying the exit code.
struct ExitCalled {
    int code;
};

// Points the per-user folders at a scratch folder for the life of one test.
class UserFolders {
public:
    // Overwrites any value already set; mTmp is built first, so its path exists here.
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
        Clock().SetClock([this] { return fakeNow; });
        Clock().SetSleep([this](uint32_t ms) {
            fakeNow += ms;
            events += 'S';
        });
        // The throw unwinds out of whatever called exit, which ExitOfInitialize catches during
        // Initialize.
        SetExitFunction([](int code) { throw ExitCalled{code}; });
        SetCompanyName("Test Company");
        SetProductName("TestProduct");
        SetRegistryKey("Test Company\\Qvt");
        SetScreenSize(800, 600);
        // The load time and the present and draw times start at the fake time, so the clock's
        // first readings are measured from 1000.
        mTimeLoaded = fakeNow;
        Clock().SetLastPresentTime(fakeNow);
        Clock().SetNextDrawTime(fakeNow);
    }

    // The application's own state and parts, open to the tests.
    using KivoAppBase::m3DSettingChanged;
    using KivoAppBase::mActive;
    using KivoAppBase::MarkShuttingDown;
    using KivoAppBase::mCaptionPrefix;
    using KivoAppBase::mCleanSharedImages;
    using KivoAppBase::mCmdLineParsed;
    using KivoAppBase::mCommandLine;
    using KivoAppBase::mCommandLineArgs;
    using KivoAppBase::mCrashed;
    using KivoAppBase::mCtrlDown;
    using KivoAppBase::mCursorImages;
    using KivoAppBase::mCursorNum;
    using KivoAppBase::mCursorThreadRunning;
    using KivoAppBase::mDisplay;
    using KivoAppBase::mInitialized;
    using KivoAppBase::mInvisibleWindow;
    using KivoAppBase::mLoaded;
    using KivoAppBase::mMemoryImageSet;
    using KivoAppBase::mMinimized;
    using KivoAppBase::mMouseIn;
    using KivoAppBase::mOpeningUrl;
    using KivoAppBase::mOpeningUrlText;
    using KivoAppBase::mPointerX;
    using KivoAppBase::mPointerY;
    using KivoAppBase::mPreviousRunClean;
    using KivoAppBase::mProgramFolder;
    using KivoAppBase::mRandSeed;
    using KivoAppBase::mRunning;
    using KivoAppBase::mScreenBounds;
    using KivoAppBase::mScreensaverMode;
    using KivoAppBase::mSettingsLoaded;
    using KivoAppBase::mSharedImages;
    using KivoAppBase::mShowFPS;
    using KivoAppBase::mShowFPSMode;
    using KivoAppBase::mSysCursor;
    using KivoAppBase::mTimeLoaded;
    using KivoAppBase::mUrlLauncher;
    using KivoAppBase::mWaitForVSync;
    using KivoAppBase::mYieldToLoadingThread;
    using KivoAppBase::SetHasFocus;
    Kivo::VolumeControl& Volumes() { return *mVolumes; }
    Kivo::MessageRouter& Messages() { return *mMessages; }
    Kivo::DialogStack& Dialogs() { return *mDialogs; }
    Kivo::AppSettings& Settings() { return mSettings->Store(); }
    Kivo::MainWindow& Window() { return *mWindow; }
    Kivo::SystemScreensaverWatch& ScreensaverWatch() { return *mSystemScreensaver; }
    using KivoAppBase::mLastUserInputTime;

    void UpdateFrame() override
    {
        events += 'U';
        KivoAppBase::UpdateFrame();
    }
    bool DrawChangedAreas() override
    {
        events += 'D';
        // presentCost moves the fake clock forward to stand for time spent drawing.
        fakeNow += presentCost;
        // With alwaysPresent set, every draw forces a present.
        if (alwaysPresent)
            Clock().SetForcePresent(true);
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
        // The signed difference keeps this right across the clock's wrap: with fakeNow 0xFFFFFFF0
        // and time 0x10 it is -32, so passes go on. Each pass must move fakeNow by sleeping or
        // drawing, or this never returns.
        while (int32_t(fakeNow - time) < 0)
            PumpOnce(nullptr);
    }

    uint32_t fakeNow = 1000;
    uint32_t presentCost = 0;
    bool alwaysPresent = false;
    std::string events;
    // Names of the overridden hooks, pushed as each is entered.
    std::vector<std::string> order;
};

// The code the run ended with while the application started, or none when the start returned.
inline std::optional<int> ExitOfInitialize(TestApp& app)
{
    // Only ExitCalled is caught; any other exception reaches the test.
    try {
        app.Initialize();
    } catch (const ExitCalled& e) {
        return e.code;
    }
    return std::nullopt;
}

} // namespace qvtest
