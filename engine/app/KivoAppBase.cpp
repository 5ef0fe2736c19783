#include "engine/app/KivoAppBase.h"

#include "engine/app/AppSettings.h"
#include "engine/app/AppWidgetHost.h"
#include "engine/app/DemoFile.h"
#include "engine/app/DemoHTTPLink.h"
#include "engine/app/DemoSession.h"
#include "engine/app/DialogStack.h"
#include "engine/app/MessageRouter.h"
#include "engine/app/ScreensaverFilter.h"
#include "engine/app/SystemScreensaver.h"
#include "engine/app/VolumeControl.h"
#include "engine/core/MersenneTwister.h"
#include "engine/core/PakInterface.h"
#include "engine/core/Paths.h"
#include "engine/core/Text.h"
#include "engine/display/D3DInterface.h"
#include "engine/display/D3DTester.h"
#include "engine/display/DDImage.h"
#include "engine/display/DDInterface.h"
#include "engine/net/HTTPTransfer.h"
#include "engine/resources/ImageLib.h"
#include "engine/resources/ResourceManager.h"
#include "engine/sound/BassMusicInterface.h"
#include "engine/sound/DSoundManager.h"
#include "engine/sound/FModMusicInterface.h"
#include "engine/sound/MusicInterface.h"
#include "engine/sound/SoundInstance.h"
#include "engine/widgets/Dialog.h"
#include "engine/widgets/MouseClick.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/RegistryStore.h"
#include "platform/sys/Process.h"
#include "platform/sys/SingleInstance.h"
#include "platform/sys/ThreadInfo.h"
#include "platform/time/Clock.h"
#include "platform/ui/MessageSink.h"
#include "platform/window/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace Kivo {

KivoAppBase* gApp = nullptr;

namespace {

// Company and product names become folder names: no separators, no climbing.
std::string FolderSafe(const std::string& name)
{
    std::string r = name;
    for (char& c : r)
        if (c == '/' || c == '\\')
            c = '_';
    if (r == "." || r == "..")
        r = "_";
    return r;
}

// Where per-user data lives: $XDG_DATA_HOME, else ~/.local/share.
std::string UserDataHome()
{
    const char* xdg = plat::EnvironmentVariable("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = plat::EnvironmentVariable("HOME");
    return std::string(home && home[0] ? home : ".") + "/.local/share";
}

// The desktop's screensaver is looked at this often while frames are drawn.
constexpr uint32_t kScreensaverCheckMs = 1000;
// A lost display is re-initialised at most this often while the application is inactive.
constexpr uint32_t kDisplayRetryMs = 1000;
// The window timer's id; it ticks once per update length.
constexpr uint32_t kUpdateTimerId = 100;
// A picture that stayed the same for this many frames in a row is drawn again only once per
// kStillFrameEvery updates, until input comes or a frame shows a change.
constexpr int32_t kStillFramesBeforeSlowing = 30;
constexpr int32_t kStillFrameEvery = 10;
// Stored window places beyond this are no screen's: they are brought within it when read.
constexpr int32_t kMaxWindowPlace = 1 << 20;
// Timer ticks this far apart or more break a streak of steady ticks (the loop was held up).
constexpr uint32_t kTimerStreakGapMs = 500;
// Opening a web page: only after the ticks have run steadily this long is its outcome judged:
// the browser took the focus within the first wait (opened), or it never did (failed).
constexpr uint32_t kUrlSteadyMs = 5000;
constexpr uint32_t kUrlOpenedAfterMs = 8000;
constexpr uint32_t kUrlFailedAfterMs = 12000;

class PumpDepthGuard {
public:
    explicit PumpDepthGuard(int32_t& depth) : mDepth(depth) { ++mDepth; }
    ~PumpDepthGuard() { --mDepth; }

private:
    int32_t& mDepth;
};

} // namespace

// ---------------------------------------------------------------- construction

KivoAppBase::KivoAppBase()
    : mSettings(new AppSettings(mRegistryKey)), mFrameClock(new FrameClock()), mVolumes(new VolumeControl()),
      mDemo(new DemoSession()), mMessages(new MessageRouter()),
      mSystemScreensaver(new SystemScreensaverWatch(
          [this](plat::SystemScreensaverState& state) { return plat::QuerySystemScreensaver(mMainWindow, state); }))
{
    gApp = this;
    ResourceHost::SetGlobal(this);
    FontHost::SetGlobal(this);
    mExitFunction = [](int code) { std::exit(code); };
    mMainThreadId = std::this_thread::get_id();
    mMainThreadSystemId = plat::CurrentThreadId();

    ImageLib::LoadJ2kCodec();

    const std::string exePath = plat::ProgramFile();
    mProductVersion = QueryProductVersion(exePath);
    // The data folder is where the program is started (the executable lives in the build tree).
    mProgramFolder = CurrentDirectory();
    if (mProgramFolder.empty())
        mProgramFolder = DirectoryOf(exePath);

    mTimeLoaded = Now();
    mFrameClock->SetLastPresentTime(Now());
    mFrameClock->SetNextDrawTime(Now());

    mTextProperties["DIALOG_BUTTON_OK"] = "OK";
    mTextProperties["DIALOG_BUTTON_CANCEL"] = "CANCEL";
    mTextProperties["UPDATE_CHECK_TITLE"] = "Update Check";
    mTextProperties["UPDATE_CHECK_BODY"] = "Checking if there are any updates available for this product ...";
    mTextProperties["UP_TO_DATE_TITLE"] = "Up to Date";
    mTextProperties["UP_TO_DATE_BODY"] = "There are no updates available for this product at this time.";
    mTextProperties["NEW_VERSION_TITLE"] = "New Version";
    mTextProperties["NEW_VERSION_BODY"] =
        "There is an update available for this product.  Would you like to visit the web site to download it?";

    mDemo->SetFileName(mDemo->Prefix() + ".dmo");
    mWidgetHost.reset(new AppWidgetHost(*this));
    WidgetHost::SetGlobal(mWidgetHost.get());
    mWidgetManager = new WidgetManager(mWidgetHost.get());
    mResourceManager = new ResourceManager(this);
    mDialogs.reset(new DialogStack(*mWidgetManager));
    ImageHost::SetGlobal(this);
    mHTTPDemoLink.reset(new DemoHTTPLink(this));
    HTTPTransfer::SetDemoLink(mHTTPDemoLink.get());
}

KivoAppBase::~KivoAppBase()
{
    Shutdown();
    // The loading thread may still use the parts released below.
    WaitForLoadingThread();
    AskAbout3DAtExit();
    // Widgets still waiting for a loop pass go with the application, while their tree is there.
    for (auto& entry : mSafeDeleteList)
        delete entry.second;
    mSafeDeleteList.clear();
    // The windows no longer speak to the application while its parts go.
    if (mInvisibleWindow)
        mInvisibleWindow->SetUserData(nullptr);
    if (mMainWindow)
        mMainWindow->SetUserData(nullptr);
    // Everything else goes with the members, in the order they are declared in.
}

void KivoAppBase::AskAbout3DAtExit()
{
    const std::string caption =
        mCaptionPrefix + " " + GetTextProperty("HARDWARE_ACCEL_CONFIRMATION", "Hardware Acceleration Confirmation");
    bool asked = false;
    if (m3DSettingChanged && mDisplay) {
        bool stored = false;
        if (ReadRegistryFlag("Is3D", stored) || Is3DAccelerationRecommended()) {
            WriteRegistryFlag("Is3D", Is3DAccelerated());
        } else if (Is3DAccelerated()) {
            asked = true;
            std::string text = GetTextProperty(
                "HARDWARE_ACCEL_SWITCHED_ON",
                "Hardware Acceleration was switched on during this session.\r\nIf this resulted in slower "
                "performance, it should be switched off.\r\nWould you like to keep Hardware Acceleration switched on?");
            if (plat::ShowMessage(caption, text, MB_YESNO | MB_ICONQUESTION) == IDYES) {
                mDisplay->mIs3D = true;
                WriteRegistryFlag("Is3D", true);
            } else {
                mDisplay->mIs3D = false;
            }
        }
    }
    // 3D frames that could not begin this session: the player may want 3D off next time.
    if (!asked && gRenderTargetFailed && !mScreensaverMode) {
        std::string text = GetTextProperty(
            "HARDWARE_ACCEL_NOT_WORKING",
            "Hardware Acceleration may not have been working correctly during this session.\r\nIf you noticed "
            "graphics problems, you may want to turn off Hardware Acceleration.\r\nWould you like to keep Hardware "
            "Acceleration switched on?");
        if (plat::ShowMessage(caption, text, MB_YESNO | MB_ICONQUESTION) == IDNO)
            WriteRegistryFlag("Is3D", false);
    }
}

void CheckSystemScreensaver(uint32_t now)
{
    KivoAppBase* app = gApp;
    if (!app || app->mScreensaverMode || !app->mIsPhysWindowed)
        return;
    if (app->mSystemScreensaver->Check(now, app->mLastUserInputTime))
        app->mWidgetManager->InvalidateAll();
}

void KivoAppBase::FinishTeardown()
{
    // The display is gone: the application's own lock guards the image set now.
    {
        ScopedLock lock(mImageSetLock);
        // Images that outlive the application stand alone.
        for (MemoryImage* image : mMemoryImageSet)
            image->mHost = nullptr;
        mMemoryImageSet.clear();
    }
    if (ImageHost::GetGlobal() == this)
        ImageHost::SetGlobal(nullptr);
    if (FontHost::GetGlobal() == this)
        FontHost::SetGlobal(nullptr);
    if (ResourceHost::GetGlobal() == this)
        ResourceHost::SetGlobal(nullptr);
    if (WidgetHost::GetGlobal() == mWidgetHost.get())
        WidgetHost::SetGlobal(nullptr);
    if (gApp == this)
        gApp = nullptr;
    if (mDemo->IsRecording())
        WriteDemoFile();
}

bool KivoAppBase::IsMainThread() const
{
    return std::this_thread::get_id() == mMainThreadId;
}

// ---------------------------------------------------------------- listener interfaces

void KivoAppBase::OnButtonPressed(int id, int)
{
    OnButtonPressed(id);
}

void KivoAppBase::OnButtonPressed(int) {}
void KivoAppBase::OnButtonClicked(int) {}
void KivoAppBase::OnButtonHeld(int) {}
void KivoAppBase::OnButtonHoverBegin(int) {}
void KivoAppBase::OnButtonHoverEnd(int) {}
void KivoAppBase::OnButtonHoverMove(int, int, int) {}

void KivoAppBase::OnDialogButtonPressed(int dialogId, int buttonId)
{
    if (buttonId == 1000)
        OnButtonPressed(dialogId + 2000);
    else if (buttonId == 1001)
        OnButtonPressed(dialogId + 3000);
}

void KivoAppBase::OnDialogButtonClicked(int dialogId, int buttonId)
{
    if (buttonId == 1000)
        OnButtonClicked(dialogId + 2000);
    else if (buttonId == 1001)
        OnButtonClicked(dialogId + 3000);
}

// ---------------------------------------------------------------- hooks

void KivoAppBase::FinishLoading() {}
void KivoAppBase::OnEngineInit() {}
void KivoAppBase::OnShutdown() {}
void KivoAppBase::BeforeTerminate() {}
void KivoAppBase::RunLoadingThread() {}
void KivoAppBase::BeforeDisplaySetup() {}
void KivoAppBase::AddCrashReportFields(std::map<std::string, std::string>&) {}
void KivoAppBase::BeforeDisplayReinit() {}
void KivoAppBase::AfterDisplayReinit() {}
void KivoAppBase::OnModalDialogOpened() {}
void KivoAppBase::OnModalDialogClosed() {}
void KivoAppBase::OnActivated() {}
void KivoAppBase::OnDeactivated() {}
void KivoAppBase::OnCloseRequested() {}
void KivoAppBase::On3DTestResult() {}

// ---------------------------------------------------------------- display and image hosting

DisplayOptions KivoAppBase::GetDisplayOptions()
{
    DisplayOptions o;
    o.mWidth = mWidth;
    o.mHeight = mHeight;
    o.mColorDepth = mColorDepth;
    o.mRegistryKey = mRegistryKey;
    o.mSystemPopupShowing = mSystemPopupShowing;
    o.mFullScreenPageFlip = mFullScreenPageFlip;
    o.mWaitForVSync = mWaitForVSync;
    o.mSoftVSyncWait = kSoftVSyncWait;
    o.mAuto3D = mAuto3D;
    o.mTest3D = mTest3D;
    o.mMinVidMemory = mMinVidMemory;
    o.mRecVidMemory = mRecVidMemory;
    o.mWideDrawBuffer = mWideDrawBuffer;
    o.mUseHackAspect = mUseHackAspect;
    o.mHackAspect = mHackAspect;
    return o;
}

void KivoAppBase::SetScreenBounds(const TRect<int>& bounds)
{
    mScreenBounds = bounds;
}

void KivoAppBase::SetVSyncBroken()
{
    mFrameClock->SetVSyncBroken();
}

bool KivoAppBase::IsMinimized()
{
    return mSizeMinimized;
}

bool KivoAppBase::IsPlayingDemo()
{
    return mDemo->IsPlaying();
}

plat::RegistryStore* KivoAppBase::GetRegistry()
{
    return mRegistryKey.empty() ? nullptr : mSettings->Store();
}

void KivoAppBase::RegisterMemoryImage(MemoryImage* image)
{
    ScopedLock lock(mDisplay ? mDisplay->mCritSect : mImageSetLock);
    mMemoryImageSet.insert(image);
}

void KivoAppBase::UnregisterMemoryImage(MemoryImage* image)
{
    ScopedLock lock(mDisplay ? mDisplay->mCritSect : mImageSetLock);
    mMemoryImageSet.erase(image);
    RemoveImageTextures(image);
}

void KivoAppBase::RemoveImageTextures(MemoryImage* image)
{
    if (mDisplay)
        mDisplay->RemoveImageTextures(image);
}

const NativeDisplay* KivoAppBase::GetNativeDisplay()
{
    return mDisplay && mDisplay->mInitialized ? mDisplay.get() : nullptr;
}

bool KivoAppBase::IsDrawingWith3D()
{
    return Is3DAccelerated();
}

bool KivoAppBase::CopyTextureBits(MemoryImage* image, uint32_t* bits)
{
    return mDisplay && mDisplay->mD3DInterface && mDisplay->mD3DInterface->CopyTexturesToBits(image, bits);
}

void KivoAppBase::RequestSharedImagePurge()
{
    mCleanSharedImages = true;
}
void KivoAppBase::BeforeReadSettings() {}

bool KivoAppBase::OverrideWorkingDirectory(const std::string&)
{
    return false;
}

bool KivoAppBase::HandleImmediateDebugKey(int, bool, bool)
{
    return false;
}

bool KivoAppBase::ReservedCheck(int, int)
{
    return false;
}

bool KivoAppBase::CanRestoreWindow()
{
    return !mIsDisabled;
}

bool KivoAppBase::ConsumesAltKey(int character)
{
    int c = std::tolower(character & 0xFF);
    return c == '\r' || c == 'r';
}

std::string KivoAppBase::QueryProductVersion(const std::string&)
{
#ifdef QV_PRODUCT_VERSION
    return QV_PRODUCT_VERSION;
#else
    return std::string();
#endif
}

std::string KivoAppBase::GetCrashDemoFile()
{
    return std::string();
}

void KivoAppBase::AppendScreensaverErrorLog(const std::string& text)
{
    // The first message of a run starts the log afresh; the log is rewritten whole each time.
    const plat::LocalTime local = plat::LocalTimeNow();
    mScreensaverLog += FormatString("%s %02d:%02d:%02d %u\n", text.c_str(), local.hour, local.minute, local.second,
                                    unsigned(Now()));
    plat::WriteFileAtomically("ScrError.txt", mScreensaverLog);
}

// ---------------------------------------------------------------- text properties

std::string KivoAppBase::GetTextProperty(const std::string& name, const std::string& defaultText) const
{
    auto it = mTextProperties.find(name);
    return it == mTextProperties.end() ? defaultText : it->second;
}

void KivoAppBase::SetTextProperty(const std::string& name, const std::string& text)
{
    mTextProperties[name] = text;
}

bool KivoAppBase::HasTextProperty(const std::string& name) const
{
    return mTextProperties.count(name) != 0;
}

// ---------------------------------------------------------------- start-up

MusicInterface* KivoAppBase::MakeMusicInterface(plat::Window* window)
{
    if (mNoSound)
        return new MusicInterface();
    if (mWantFMod)
        return new FModMusicInterface(window);
    return new BassMusicInterface(window);
}

void KivoAppBase::Initialize()
{
    mMainThreadId = std::this_thread::get_id();
    mMainThreadSystemId = plat::CurrentThreadId();
    plat::MarkMainThread();
    // A file-size limit then fails the write that meets it (the writer keeps the old file)
    // instead of ending the game.
    plat::IgnoreFileSizeLimitSignal();
    if (mShutdown)
        return;

    // The display and event system stand where the DirectX libraries stood.
    std::string videoError;
    if (!plat::InitVideo(&videoError)) {
        plat::ShowMessage(GetTextProperty("YOU_NEED_DIRECTX", "You need a display"),
                          GetTextProperty("APP_REQUIRES_DIRECTX",
                                          "This application needs a working display to run.  The video system "
                                          "could not start: ") +
                              videoError,
                          MB_OK | MB_ICONERROR);
        DoExit(1);
        return;
    }

    DDInterface::UseSystemDesktop();

    BeforeReadSettings();
    LoadSettingsFromRegistry();

    // Per-user application-data folder: this user's own, and so is everything in it, written by
    // no one else (whoever could write it could plant what the game reads or swap what it
    // writes). Without such a folder the run goes on as the Windows edition's does where the
    // system offers none: nothing kept there.
    std::string dataFolder = UserDataHome() + "/" + FolderSafe(mCompanyName) + "/" + FolderSafe(mProductName) + "/";
    std::string refused;
    const plat::PrivateFolder dataCheck = plat::MakePrivateFolder(dataFolder, &refused);
    if (dataCheck == plat::PrivateFolder::Ready || dataCheck == plat::PrivateFolder::MadePrivate) {
        SetAppDataDirectory(dataFolder);
    } else {
        SetAppDataDirectory(std::string());
        const bool theirs = dataCheck == plat::PrivateFolder::NotOwned;
        plat::ShowMessage(GetTextProperty("DATA_FOLDER_REFUSED_CAPTION", "Saved data"),
                          GetTextProperty("DATA_FOLDER_REFUSED", "The folder for your saved data cannot be used: ") +
                              (refused.empty() ? dataFolder : refused) +
                              (theirs ? GetTextProperty("DATA_FOLDER_NOT_OWNED", " belongs to another user.")
                                      : GetTextProperty("DATA_FOLDER_NOT_PRIVATE", " cannot be made or kept private.")) +
                              GetTextProperty("DATA_FOLDER_NOTHING_SAVED", " Nothing is saved there in this run."),
                          plat::kMbOk | plat::kMbIconWarning);
    }
    if (!IsAbsoluteDemoPath(mDemo->FileName()))
        mDemo->SetFileName(GetAppDataDirectory() + mDemo->FileName());

    if (!mCmdLineParsed)
        ProcessCommandLine();
    if (mScreensaverMode)
        mOnlyOneInstance = false;
    if (!OverrideWorkingDirectory(mProgramFolder) && !mProgramFolder.empty())
        plat::ChangeFolder(mProgramFolder);

    if (gPakInterface)
        gPakInterface->AddArchive("main.pak");

    mNotifyMessage = plat::RegisterWindowMessage(("Notify" + mProductName).c_str());
    mMutex.reset(new plat::SingleInstance(mProductName + "Mutex"));
    if (!mMutex->Acquire())
        OnSecondInstance();

    mRandSeed = Now();
    SeedGlobalRandom(mRandSeed);

    if (mDemo->IsPlaying()) {
        std::string error;
        if (!ReadDemoFile(error)) {
            mDemo->SetPlaying(false);
            ShowErrorPopup(error);
            DoExit(0);
            return;
        }
    }
    // Scripts and game code draw from the runtime's generator: a played demo must give them the
    // recorded run's numbers.
    std::srand(mRandSeed);

    mInvisibleWindowOwner = plat::Window::CreateMessageOnly(mTitle);
    mInvisibleWindow = mInvisibleWindowOwner.get();
    mInvisibleWindow->SetUserData(this);

    BeforeDisplaySetup();
    TRect<int> screen(0, 0, mWidth, mHeight);
    mWidgetManager->SetInputMapping(screen, screen);

    plat::Bounds work = plat::DesktopWorkArea();
    if (mIsWindowed && work.width > 0 && (mWidth >= work.width || mHeight >= work.height)) {
        mIsWindowed = false;
        mForceFullscreen = true;
    }

    CreateMainWindow();
    if (mShutdown && !mMainWindow)
        return;
    ReadInitialDemoVideoMode();

    if (!mSoundManager)
        mSoundManager = new DSoundManager(mNoSound ? nullptr : mMainWindow, mWantFMod);
    SetSfxVolume(mVolumes->Sfx());
    mMusicInterface = MakeMusicInterface(mInvisibleWindow);
    SetMusicVolume(mVolumes->Music());

    if (mScreensaverMode)
        SetCursor(int(CursorKind::None));

    OnEngineInit();
    mInitialized = true;
}

void KivoAppBase::OnSecondInstance()
{
    if (!mOnlyOneInstance)
        return;
    if (mNotifyMessage != 0 && mMutex)
        mMutex->NotifyFirst();
    // The settings belong to the running instance: saving them here would also clear its
    // unfinished-run mark.
    mSettingsLoaded = false;
    DoExit(0);
}

void KivoAppBase::DoExit(int code)
{
    if (!IsMainThread()) {
        // Never end the process from a worker: the main thread exits at its next pass.
        mPendingExitCode = code;
        return;
    }
    mExitFunction(code);
}

void KivoAppBase::HandOffPendingFatal()
{
    std::string text;
    {
        ScopedLock lock(mPendingLock);
        text.swap(mPendingFatalText);
    }
    if (!text.empty())
        ShowErrorPopup(text);
    int code = mPendingExitCode.exchange(-1);
    if (code >= 0)
        DoExit(code);
}

void KivoAppBase::Set3DAcceleration(bool on, bool reinit)
{
    if (!mDisplay || mDisplay->mIs3D == on)
        return;
    m3DSettingChanged = true;
    mDisplay->mIs3D = on;
    if (!reinit)
        return;
    int r = ReinitDisplay();
    if (r != 0) {
        if (on) {
            Set3DAcceleration(false, true);
            return;
        }
        FailDisplayInit(r);
        return;
    }
    AttachFrameImage();
}

void KivoAppBase::FailDisplayInit(int result)
{
    ShowErrorPopup(GetTextProperty("FAILED_INIT_DIRECTDRAW", "Failed to initialize DirectDraw: ") +
                   DDInterface::GetResultName(result) + " " + mDisplay->mErrorString);
    DoExit(1);
}

void KivoAppBase::AttachFrameImage()
{
    ApplyStorageFlagsToImages();
    mWidgetManager->screenImage = mDisplay->mScreenImage;
    mWidgetManager->InvalidateAll();
}

bool KivoAppBase::Is3DAccelerated() const
{
    return mDisplay && mDisplay->mIs3D;
}

bool KivoAppBase::Is3DAccelerationSupported() const
{
    return mDisplay && mDisplay->mD3DTester && mDisplay->mD3DTester->mFailureReason.empty();
}

bool KivoAppBase::Is3DAccelerationRecommended() const
{
    return Is3DAccelerationSupported() && mDisplay->mD3DTester->mWarning.empty();
}

void KivoAppBase::LoadResourceList()
{
    if (!mResourceManager->ParseResourcesFile("properties\\resources.xml"))
        ReportResourceError(true);
}

void KivoAppBase::ReportResourceError(bool exitAfterwards)
{
    ShowErrorPopup(mResourceManager->GetErrorMessage());
    if (exitAfterwards)
        DoExit(1);
}

// ---------------------------------------------------------------- shutdown

void KivoAppBase::Shutdown()
{
    if (!IsMainThread()) {
        mShutdownPending = true;
        return;
    }
    if (mShutdown)
        return;
    mExitToTop = true;
    mShutdown = true;
    OnShutdown();
    if (mDemo->IsPlaying()) {
        SetMusicVolume(mDemo->RememberedMusicVolume());
        SetSfxVolume(mDemo->RememberedSfxVolume());
    }
    // The cursor thread sees mShutdown at its next poll and ends.
    while (mCursorThreadRunning)
        SleepMs(10);
    if (mMusicInterface)
        mMusicInterface->StopAllMusic();
    if (mMainWindow)
        mMainWindow->Hide();
    if (mSettingsLoaded)
        SaveSettingsToRegistry();
    ImageLib::FreeJ2kCodec();
}

// ---------------------------------------------------------------- loading thread

void KivoAppBase::StartLoadingThread()
{
    LaunchLoadingThread();
}

void KivoAppBase::WaitForLoadingThread()
{
    if (mLoadingThread.joinable() && std::this_thread::get_id() != mLoadingThread.get_id())
        mLoadingThread.join();
}

double KivoAppBase::GetLoadingThreadProgress()
{
    if (mLoaded)
        return 1.0;
    if (!mLoadingThreadStarted)
        return 0.0;
    int32_t total = mNumLoadingThreadTasks;
    if (total <= 0)
        return 0.0;
    return std::min(1.0, double(mCompletedLoadingThreadTasks) / total);
}

// ---------------------------------------------------------------- demo stream
// Recording and replay of the stream live in KivoAppBaseDemo.cpp.

void KivoAppBase::TakeDemoRecord()
{
    mDemo->TakeRecord(mFrameClock->UpdateCount());
}

void KivoAppBase::WriteDemoRecordCode(DemoRecordCode code)
{
    mDemo->WriteRecordCode(code, mFrameClock->UpdateCount());
}

void KivoAppBase::SyncBufferWithDemo(Buffer& buffer)
{
    Buffer& stream = mDemo->Stream();
    if (mDemo->IsRecording()) {
        WriteDemoRecordCode(DemoRecordCode::OutsideValue);
        stream.WriteLong(buffer.GetDataLen());
        if (buffer.GetBytes())
            stream.WriteBytes(buffer.GetBytes(), buffer.GetDataLen());
    } else if (mDemo->IsPlaying() && !mDemo->IsCloseRequested()) {
        TakeDemoRecord();
        mDemo->ReadBytes(stream.ReadLong(), buffer);
    }
}

void KivoAppBase::SyncBoolWithDemo(bool& value)
{
    Buffer b;
    b.WriteBool(value);
    SyncBufferWithDemo(b);
    b.SeekFront();
    value = b.ReadBool();
}

void KivoAppBase::SyncStringWithDemo(std::string& text)
{
    Buffer b;
    b.WriteString(text);
    SyncBufferWithDemo(b);
    b.SeekFront();
    text = b.ReadString();
}

bool KivoAppBase::ReadFileToBuffer(const std::string& path, Buffer& buffer, bool skipDemo)
{
    Buffer& stream = mDemo->Stream();
    if (mDemo->IsPlaying() && !skipDemo) {
        if (mDemo->IsCloseRequested())
            return false;
        TakeDemoRecord();
        if (stream.ReadBits(1) == 0)
            return false;
        mDemo->ReadBytes(stream.ReadLong(), buffer);
        return true;
    }
    const bool record = mDemo->IsRecording() && !skipDemo;
    PFILE* f = PakFOpen(path.c_str(), "rb");
    std::vector<uint8_t> bytes;
    bool ok = f != nullptr;
    if (ok) {
        PakFSeek(f, 0, SEEK_END);
        int32_t size = PakFTell(f);
        PakFSeek(f, 0, SEEK_SET);
        ok = size >= 0;
        if (ok) {
            bytes.resize(size_t(size));
            ok = PakFRead(bytes.data(), 1, bytes.size(), f) == bytes.size();
        }
        PakFClose(f);
    }
    if (record) {
        WriteDemoRecordCode(DemoRecordCode::FileRead);
        stream.WriteBits(ok ? 1 : 0, 1);
        if (ok) {
            stream.WriteLong(int32_t(bytes.size()));
            stream.WriteBytes(bytes.data(), int32_t(bytes.size()));
        }
    }
    if (!ok)
        return false;
    buffer.Clear();
    buffer.SetData(bytes.data(), int32_t(bytes.size()));
    return true;
}

// ---------------------------------------------------------------- sound controls

void KivoAppBase::PlaySoundEffect(int soundId, int pan)
{
    if (!mSoundManager)
        return;
    if (SoundInstance* s = mSoundManager->OpenChannel(soundId)) {
        s->SetPan(pan);
        s->Play(false, true);
    }
}

void KivoAppBase::PlaySoundEffect(int soundId)
{
    if (!mSoundManager)
        return;
    if (SoundInstance* s = mSoundManager->OpenChannel(soundId))
        s->Play(false, true);
}

double KivoAppBase::GetMixerVolume()
{
    return mSoundManager ? mSoundManager->GetSystemWaveVolume() : 0.0;
}

double KivoAppBase::GetMusicVolume()
{
    return mVolumes->Music();
}

double KivoAppBase::GetSfxVolume()
{
    return mVolumes->Sfx();
}

bool KivoAppBase::IsMuteActive()
{
    return mVolumes->IsMuted();
}

void KivoAppBase::SetMixerVolume(double volume)
{
    mVolumes->SetMixer(volume, mSoundManager);
}

void KivoAppBase::SetMusicVolume(double volume)
{
    mVolumes->SetMusic(volume, mMusicInterface);
}

void KivoAppBase::SetSfxVolume(double volume)
{
    mVolumes->SetSfx(volume, mSoundManager);
}

void KivoAppBase::PushMute(bool automatic)
{
    mVolumes->PushMute(automatic);
    SetMusicVolume(mVolumes->Music());
    SetSfxVolume(mVolumes->Sfx());
}

void KivoAppBase::PopMute(bool automatic)
{
    mVolumes->PopMute(automatic);
    SetMusicVolume(mVolumes->Music());
    SetSfxVolume(mVolumes->Sfx());
}

// ---------------------------------------------------------------- dialogs

Dialog* KivoAppBase::MakeDialog(int id, bool modal, const std::string& header, const std::string& lines,
                                const std::string& footer, int buttonMode)
{
    return new Dialog(nullptr, nullptr, id, modal, header, lines, footer, buttonMode);
}

Dialog* KivoAppBase::OpenDialog(int id, bool modal, const std::string& header, const std::string& lines,
                                const std::string& footer, int buttonMode)
{
    CloseDialog(id);
    Dialog* d = MakeDialog(id, modal, header, lines, footer, buttonMode);
    if (d)
        RegisterDialog(id, d);
    return d;
}

Dialog* KivoAppBase::FindDialog(int id)
{
    return mDialogs->Find(id);
}

void KivoAppBase::RegisterDialog(Dialog* dialog)
{
    if (dialog)
        RegisterDialog(dialog->id, dialog);
}

void KivoAppBase::RegisterDialog(int id, Dialog* dialog)
{
    if (!dialog)
        return;
    // The same dialog registered again under its id is taken out, never handed to deletion.
    if (FindDialog(id) == dialog)
        CloseDialog(id, true, false);
    else
        CloseDialog(id);
    DialogStack::PlaceOnScreen(dialog, mWidth, mHeight);
    if (mDialogs->Add(id, dialog))
        OnModalDialogOpened();
}

bool KivoAppBase::CloseDialog(Dialog* dialog)
{
    return dialog && CloseDialog(dialog->id);
}

bool KivoAppBase::CloseDialog(int id)
{
    return CloseDialog(id, true, true);
}

bool KivoAppBase::CloseDialog(int id, bool removeWidget, bool deleteWidget)
{
    Dialog* d = mDialogs->Remove(id, removeWidget || deleteWidget);
    if (!d)
        return false;
    if (d->IsModalDialog()) {
        OnModalDialogClosed();
        mDialogs->EndModal(d);
    }
    if (deleteWidget)
        DeleteWidgetLater(d);
    return true;
}

int KivoAppBase::CountDialogs()
{
    return mDialogs->Count();
}

// ---------------------------------------------------------------- focus, keys, cursor

void KivoAppBase::UpdateFocusState()
{
    bool focus = mActive && !mMinimized;
    if (focus == mHasFocus)
        return;
    mHasFocus = focus;
    if (focus) {
        if (mVolumes->MutesOnFocusLoss())
            PopMute(true);
        mWidgetManager->OnAppFocusGained();
        OnActivated();
    } else {
        if (mVolumes->MutesOnFocusLoss())
            PushMute(true);
        mWidgetManager->OnAppFocusLost();
        OnDeactivated();
        if (mMainWindow)
            mMainWindow->SetCapture(false);
        mWidgetManager->ReleaseHeldButtons();
    }
}

void KivoAppBase::ClearKeyStates()
{
    if (mWidgetManager)
        std::fill(std::begin(mWidgetManager->keyDown), std::end(mWidgetManager->keyDown), false);
    mCtrlDown = mAltDown = false;
}

void KivoAppBase::EnableCustomCursors(bool enabled)
{
    mCustomCursorsEnabled = enabled;
    RefreshCursor();
}

void KivoAppBase::SetCursor(int cursorNum)
{
    SelectCursor(cursorNum);
}

void KivoAppBase::SelectCursor(int kind)
{
    mCursorNum = kind;
    RefreshCursor();
}

// ---------------------------------------------------------------- message boxes

void KivoAppBase::BeginSystemPopup()
{
    if (!mIsPhysWindowed)
        mSystemPopupShowing = true;
}

void KivoAppBase::EndSystemPopup()
{
    if (!mIsPhysWindowed)
        mSystemPopupShowing = false;
    ResetFrameTiming();
    ClearKeyStates();
    if (mWidgetManager && mWidgetManager->physicalButtons != 0) {
        mWidgetManager->ReleaseHeldButtons();
        if (mMainWindow)
            mMainWindow->SetCapture(false);
    }
}

int KivoAppBase::ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags)
{
    if (mScreensaverMode) {
        AppendScreensaverErrorLog(text);
        return 1;
    }
    BeginSystemPopup();
    int answer = plat::ShowMessage(caption, text, flags);
    EndSystemPopup();
    return answer;
}

int KivoAppBase::ShowMessageBox(const std::u16string& text, const std::u16string& caption, unsigned flags)
{
    return ShowMessageBox(WideToNarrow(text), WideToNarrow(caption), flags);
}

void KivoAppBase::ShowErrorPopup(const std::string& text)
{
    if (!IsMainThread()) {
        // Boxes belong to the main thread; it shows this at its next pass.
        ScopedLock lock(mPendingLock);
        if (mPendingFatalText.empty())
            mPendingFatalText = text;
        return;
    }
    if (mScreensaverMode) {
        AppendScreensaverErrorLog(text);
        return;
    }
    BeginSystemPopup();
    if (!mShutdown)
        plat::ShowMessage(GetTextProperty("FATAL_ERROR", "FATAL ERROR"), text, MB_OK | MB_ICONERROR);
    EndSystemPopup();
}

void KivoAppBase::ShowErrorPopup(const std::u16string& text)
{
    ShowErrorPopup(WideToNarrow(text));
}

void KivoAppBase::DeleteWidgetLater(Widget* widget)
{
    mSafeDeleteList.emplace_back(mFrameClock->PumpDepth(), widget);
}

void KivoAppBase::FlushDeletedWidgets()
{
    for (auto it = mSafeDeleteList.begin(); it != mSafeDeleteList.end();) {
        if (it->first >= mFrameClock->PumpDepth()) {
            Widget* w = it->second;
            it = mSafeDeleteList.erase(it);
            delete w;
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------- main loop

double KivoAppBase::StepTime() const
{
    return mFrameClock->StepTime(mVSyncUpdates);
}

double KivoAppBase::UpdatesPerStep() const
{
    return mFrameClock->UpdatesPerStep(mVSyncUpdates);
}

bool KivoAppBase::VSyncPacingNow() const
{
    // The soft wait paces windowed presents by sleeping, so refreshes pace updates in full screen only.
    return !mDemo->IsPlaying() && mVSyncUpdates && !mFrameClock->LastDrawSkipped() && !mFrameClock->IsVSyncBroken() &&
           (!mIsPhysWindowed || (mWaitForVSync && !kSoftVSyncWait));
}

void KivoAppBase::Run()
{
    if (mShutdown)
        return;
    StartCursorThread();
    if (mAutoStartLoadingThread)
        StartLoadingThread();
    if (mMainWindow)
        ShowMainWindow(true);
    uint32_t t0 = Now();
    mRunning = true;
    mLastModeChangeTime = t0;
    mLastUserInputTime = t0;

    RunMainLoop();

    FlushDeletedWidgets();
    mRunning = false;
    WaitForLoadingThread();

    const FrameClock& c = *mFrameClock;
    uint32_t elapsed = Now() - t0;
    DebugTrace("Seconds       = %g\r\n", elapsed / 1000.0);
    DebugTrace("Sleep Count   = %d\r\n", c.SleepCount());
    DebugTrace("Update Count  = %d\r\n", c.UpdateCount());
    DebugTrace("Draw Count    = %d\r\n", c.DrawCount());
    DebugTrace("Draw Time     = %d\r\n", c.DrawTime());
    DebugTrace("Screen Blt    = %d\r\n", c.ScreenBltTime());
    if (c.DrawTime() + c.ScreenBltTime() > 0)
        DebugTrace("Avg FPS       = %d\r\n", c.DrawCount() * 1000 / (c.DrawTime() + c.ScreenBltTime()));

    BeforeTerminate();
    SaveSettingsToRegistry();
}

void KivoAppBase::RunMainLoop()
{
    while (!mShutdown) {
        if (mExitToTop)
            mExitToTop = false;
        RunOneFrame();
    }
}

bool KivoAppBase::RunOneFrame()
{
    for (;;) {
        bool updated = false;
        if (!PumpOnce(&updated))
            return false;
        if (updated)
            return true;
    }
}

bool KivoAppBase::PumpOnce(bool* updated)
{
    if (updated)
        *updated = false;
    if (mExitToTop)
        return false;
    FrameClock& clock = *mFrameClock;
    if (clock.State() == LoopState::Done)
        clock.SetState(LoopState::PumpMessages);
    PumpDepthGuard depth(clock.PumpDepthCounter());
    // The cursor thread may have changed the visible picture; it is shown from here.
    if (mDisplay && !mShutdown)
        mDisplay->PresentPending();

    if (clock.State() == LoopState::PumpMessages) {
        plat::Message m;
        while (!mShutdown && plat::PeekMessage(m))
            WindowProc(m.window, m.message, m.wParam, m.lParam);
        if (mMutex && mMainWindow && mMutex->PollNotified())
            WindowProc(mMainWindow, mNotifyMessage, 0, 0);
        ProcessDemo();
        if (mDisplay)
            mDisplay->PresentPending(); // the software cursor moved between frames
        if (!ProcessDeferredMessages(true))
            clock.SetState(LoopState::MayUpdate);
        return true;
    }
    if (clock.SingleStepMode() == 2) {
        SleepMs(uint32_t(clock.FrameTime()));
        clock.SetState(LoopState::Done);
        return true;
    }
    if (clock.SingleStepMode() == 1) {
        clock.SetSingleStepMode(2);
        StepUpdate();
        UpdateInterpolated(1.0f);
        DrawChangedAreas();
        return true;
    }
    int32_t before = clock.UpdateCount();
    ProcessFrame(true);
    if (updated)
        *updated = clock.UpdateCount() != before;
    return true;
}

void KivoAppBase::AccumulateElapsedTime()
{
    mFrameClock->AccumulateElapsedTime();
}

void KivoAppBase::ResetFrameTiming()
{
    mFrameClock->Reset();
}

void KivoAppBase::RunDemoStep()
{
    FrameClock& clock = *mFrameClock;
    const double perStep = UpdatesPerStep();
    clock.AddFractionalUpdates(perStep);
    FlushDeletedWidgets();
    while (clock.OwesFractionalUpdate()) {
        ProcessDemo();
        if (!StepUpdate())
            break;
        FlushDeletedWidgets();
        clock.FractionalUpdateDone();
    }
    UpdateInterpolated(float(perStep));
    FlushDeletedWidgets();
}

bool KivoAppBase::ProcessFrame(bool allowSleep)
{
    HandOffPendingFatal();
    if (mShutdownPending.exchange(false))
        Shutdown();
    if (mDemo->IsPlaying() && !mDemo->IsControlDialogOpen() && RunDemoFastForward())
        return true;

    FrameClock& clock = *mFrameClock;
    const bool vsyncPacing = VSyncPacingNow();
    const double step = StepTime();
    const double updatesPerStep = UpdatesPerStep();

    if (!clock.IsRunning()) {
        FlushDeletedWidgets();
        // Back to the message pump (the keys that end the pause arrive there), without spinning.
        clock.SetState(LoopState::Done);
        if (allowSleep)
            SleepMs(uint32_t(std::max(clock.FrameTime(), 1)));
        return true;
    }

    const uint32_t t = Now();
    uint32_t slept = 0;
    if (!vsyncPacing)
        AccumulateElapsedTime();

    bool drawOrSleep = clock.State() != LoopState::MayUpdate && clock.State() != LoopState::CatchUp;
    if (clock.State() == LoopState::MayUpdate) {
        if (clock.DrawIsDue(step, vsyncPacing, mLoaded)) {
            drawOrSleep = true;
        } else {
            if (!mDemo->IsPlaying())
                clock.CheckVSyncPacing(t);
            if (StepUpdate())
                clock.SetState(LoopState::CatchUp);
            else
                clock.SetPendingTime(0.0); // a demo holds the updates back: no time is owed meanwhile
            clock.SetPendingDraw(true);
        }
    } else if (clock.State() == LoopState::CatchUp) {
        clock.SetState(LoopState::Done);
        clock.AddFractionalUpdates(updatesPerStep);
        FlushDeletedWidgets();
        while (clock.OwesFractionalUpdate()) {
            ProcessDemo();
            clock.CountUpdateSinceDraw();
            if (!StepUpdate())
                break;
            FlushDeletedWidgets();
            clock.FractionalUpdateDone();
        }
        UpdateInterpolated(float(updatesPerStep));
        FlushDeletedWidgets();
        clock.StepDone(step, vsyncPacing);
    }

    if (drawOrSleep) {
        clock.SetState(LoopState::Done);
        clock.DrawOrSleepPass();
        if (clock.HasPendingDraw()) {
            DrawChangedAreas();
        } else {
            int32_t ms = clock.SleepOwed(step);
            if (ms > 0) {
                if (!allowSleep)
                    return false;
                clock.CountSleep();
                SleepMs(uint32_t(ms));
                slept = uint32_t(ms);
            }
        }
    }

    if (mYieldToLoadingThread) {
        // Sleep about twice the time this pass worked, so the loading thread gets the processor.
        int32_t s = int32_t(Now() - slept - t) * 2 - int32_t(slept);
        s = std::min(s, FrameClock::kMaxLoadingYieldMs);
        if (s >= 0) {
            if (!allowSleep)
                return false;
            SleepMs(uint32_t(s));
        }
    }

    FlushDeletedWidgets();
    return true;
}

void KivoAppBase::CompleteLoading()
{
    mLoaded = true;
    mYieldToLoadingThread = false;
    FinishLoading();
}

bool KivoAppBase::StepUpdate()
{
    // Nothing moves under the desktop's screensaver.
    if (mSystemScreensaver->IsRunning())
        return false;
    if (mDemo->IsPlaying()) {
        if (!DemoAllowsUpdate())
            return false;
    } else if (mLoadingThreadCompleted && !mLoaded) {
        if (mDemo->IsRecording() && !mShutdown)
            WriteDemoRecordCode(DemoRecordCode::LoadingComplete);
        CompleteLoading();
    }
    UpdateFrame();
    return true;
}

void KivoAppBase::UpdateFrame()
{
    mFrameClock->CountUpdate();
    if (!mMinimized && mWidgetManager->UpdateWidgets())
        mFrameClock->CountChangedUpdate();
    if (mMusicInterface)
        mMusicInterface->UpdateFades();
    PurgeUnusedSharedImages();
}

void KivoAppBase::UpdateInterpolated(float fraction)
{
    if (mVSyncUpdates && !mMinimized)
        mWidgetManager->UpdateWidgetsInterpolated(fraction);
}

bool KivoAppBase::DrawChangedAreas()
{
    FrameClock& clock = *mFrameClock;
    if (mDisplayLost) {
        PresentFrame(nullptr);
        clock.SetPendingDraw(false);
        clock.SetLastDrawSkipped(true);
        return false;
    }
    if (mShowFPS) {
        if (mShowFPSMode == 0)
            DrawFPSOverlay();
        else
            DrawMouseOverlay(mWidgetManager->mouseX, mWidgetManager->mouseY);
        if (mDemo->IsPlaying())
            DrawDemoOverlay();
    }
    const uint32_t now = Now();
    if (uint32_t(now - mLastScreensaverCheck) > kScreensaverCheckMs) {
        CheckSystemScreensaver(now);
        mLastScreensaverCheck = now;
    }
    if (mSystemScreensaver->IsRunning()) {
        clock.SetPendingDraw(false);
        clock.SetLastDrawSkipped(true);
        return false;
    }
    // Drawing a still picture again and again shows nothing new: only every few updates.
    if (mDisplay && mDisplay->mUnchangedPresents >= kStillFramesBeforeSlowing && !clock.ForcePresent() &&
        !mDemo->IsRecording() && !mDemo->IsPlaying() && ++mStillFramesSkipped % kStillFrameEvery != 0) {
        clock.SetPendingDraw(false);
        clock.SetLastDrawSkipped(true);
        return false;
    }
    mDrawing = true;
    bool drew = mWidgetManager->DrawDirtyWidgets();
    mDrawing = false;

    if (!clock.ShouldPresent(drew, now)) {
        clock.SetPendingDraw(false);
        clock.SetLastDrawSkipped(true);
        return false;
    }
    clock.CountDraw();
    clock.SetLastDrawSkipped(false);
    clock.AddDrawTime(int32_t(Now() - now));
    if (mShowFPS)
        DrawOverlaysIntoFrame();

    if (mWaitForVSync && mIsPhysWindowed && kSoftVSyncWait && mDisplay)
        clock.WaitForRefresh(mDisplay->mMillisecondsPerRefresh);
    clock.SetLastPresentTime(Now());
    PresentFrame(nullptr);
    AccumulateElapsedTime();
    clock.SetScreenBltTime(int32_t(Now() - clock.LastPresentTime()));

    clock.ScheduleNextDraw(mLoadingThreadStarted && !mLoadingThreadCompleted, now);
    clock.SetPendingDraw(false);
    clock.SetForcePresent(false);
    return true;
}

void KivoAppBase::PresentFrame(const TRect<int>* rect)
{
    if (mDrawing || mShutdown || !mDisplay || mSystemScreensaver->IsRunning())
        return;
    if (mDisplay->Redraw(const_cast<TRect<int>*>(rect))) {
        if (mDisplayLost) {
            mDisplayLost = false;
            mLastReinitAttempt = 0;
        }
        mFrameClock->CountPresent();
        return;
    }
    // A lost display is not a sign that 3D drawing misbehaved.
    gRenderTargetFailed = false;
    mDisplayLost = true;
    uint32_t tick = Now();
    bool mayRetry = mActive || (uint32_t(tick - mLastReinitAttempt) > kDisplayRetryMs && mIsPhysWindowed);
    if (!mayRetry || !mMainWindow || mMainWindow->IsMinimized() || mMinimized) {
        mFrameClock->CountPresent();
        return;
    }
    mLastReinitAttempt = tick;
    mWidgetManager->screenImage = nullptr;
    plat::Bounds work = plat::DesktopWorkArea();
    if (mIsWindowed && work.width > 0 && (mWidth >= work.width || mHeight >= work.height)) {
        if (mFullScreenFailed) {
            ShowErrorPopup(GetTextProperty("PLEASE_SET_COLOR_DEPTH", "Please set your desktop color depth to 16 bit."));
            Shutdown();
        } else {
            mForceFullscreen = true;
            SwitchScreenMode(false);
        }
        return;
    }
    int r = ReinitDisplay();
    if (r == DDInterface::RESULT_INVALID_COLORDEPTH && mIsWindowed) {
        if (mActive) {
            SwitchScreenMode(false);
            mForceFullscreen = true;
        }
        return;
    }
    if (r == DDInterface::RESULT_3D_FAIL) {
        Set3DAcceleration(false, true);
        return;
    }
    if (r != 0)
        return;
    AttachFrameImage();
    mLastModeChangeTime = Now();
    mFrameClock->CountPresent();
}

// ---------------------------------------------------------------- windows and modes

void KivoAppBase::CreateMainWindow()
{
    if (mMainWindow) {
        mMainWindow->SetUserData(nullptr);
        mMainWindowOwner.reset();
        mMainWindow = nullptr;
        mWidgetManager->screenImage = nullptr;
    }
    plat::Window::Options o;
    o.title = mTitle;
    o.width = mWidth;
    o.height = mHeight;
    const bool windowed = mDemo->IsPlaying() || mIsWindowed;
    if (windowed) {
        plat::Bounds work = plat::DesktopWorkArea();
        int outerW = mWidth, outerH = mHeight;
        if (mPreferredX != -1) {
            // Any stored place lands on the work area (wide arithmetic: the values are the user's).
            int64_t x = std::max<int64_t>(mPreferredX, int64_t(work.x) + 4);
            int64_t y = std::max<int64_t>(mPreferredY, int64_t(work.y) + 4);
            if (x + outerW >= int64_t(work.x) + work.width - 4)
                x = int64_t(work.x) + work.width - 4 - outerW;
            if (y + outerH >= int64_t(work.y) + work.height - 4)
                y = int64_t(work.y) + work.height - 4 - outerH;
            o.x = int(std::max<int64_t>(x, 0));
            o.y = int(std::max<int64_t>(y, 0));
        } else {
            o.x = work.x + (work.width - outerW) / 2;
            o.y = work.y + int(0.382 * (work.height - outerH));
        }
        o.x = std::max(o.x, 0);
        o.y = std::max(o.y, 0);
    } else {
        o.fullScreen = true;
    }
    std::string error;
    mMainWindowOwner = plat::Window::Create(o, &error);
    mMainWindow = mMainWindowOwner.get();
    mIsPhysWindowed = windowed;
    if (!mMainWindow) {
        ShowErrorPopup(GetTextProperty("FAILED_INIT_DIRECTDRAW", "Failed to initialize DirectDraw: ") + error);
        DoExit(1);
        return;
    }
    mMainWindow->SetUserData(this);

    if (!mDisplay) {
        mDisplay.reset(new DDInterface(this));
        bool is3D = false;
        if (ReadRegistryFlag("Is3D", is3D)) {
            if (mAuto3D) {
                mAuto3D = false;
                mTest3D = true;
            }
            if (is3D)
                mTest3D = true;
            mDisplay->mIs3D = is3D;
        }
    }

    const bool testedBefore = mDisplay->mD3DTester != nullptr;
    int r = ReinitDisplay();
    // A verdict the test had to find afresh replaces the user's stored choice.
    if (!testedBefore && mDisplay->mD3DTester && mDisplay->mD3DTester->mIsNewResult)
        EraseRegistryValue("Is3D");
    if (mIsWindowed && r == DDInterface::RESULT_INVALID_COLORDEPTH) {
        if (mFullScreenFailed) {
            ShowErrorPopup(GetTextProperty("PLEASE_SET_COLOR_DEPTH", "Please set your desktop color depth to 16 bit."));
            DoExit(1);
        } else {
            mForceFullscreen = true;
            SwitchScreenMode(false);
        }
        return;
    }
    if (!mIsWindowed && (r == DDInterface::RESULT_EXCLUSIVE_FAIL || r == DDInterface::RESULT_DISPCHANGE_FAIL)) {
        mFullScreenFailed = true;
        SwitchScreenMode(true);
    } else if (r == DDInterface::RESULT_3D_FAIL) {
        Set3DAcceleration(false, true);
        return;
    } else if (r != 0) {
        if (Is3DAccelerated()) {
            Set3DAcceleration(false, true);
            return;
        }
        FailDisplayInit(r);
        return;
    }

    bool wasActive = mActive;
    mActive = mMainWindow->HasFocus();
    mSizeMinimized = false;
    if (mMinimized) {
        if (mVolumes->MutesOnFocusLoss())
            PopMute(true);
        mMinimized = false;
        UpdateFocusState();
    }
    if (mActive != wasActive)
        UpdateFocusState();
    AttachFrameImage();
    mMainWindow->SetTimer(kUpdateTimerId, uint32_t(mFrameClock->FrameTime()));
}

int KivoAppBase::ReinitDisplay()
{
    BeforeDisplayReinit();
    FreeNativeCachesOfImages();
    int r = mDisplay->Init(mMainWindow, mIsPhysWindowed);
    RecordVideoMode();
    if (r == 0) {
        int dw = mDisplay->mWidth, dh = mDisplay->mHeight;
        mScreenBounds = TRect<int>((mWidth - dw) / 2, (mHeight - dh) / 2, dw, dh);
        mWidgetManager->SetInputMapping(mScreenBounds, mDisplay->mPresentationRect);
        AfterDisplayReinit();
    }
    return r;
}

void KivoAppBase::ShowMainWindow(bool activate)
{
    mMainWindow->Show(activate);
    if (mIsPhysWindowed || !mMainWindow->FullScreenRefused())
        return;
    if (mForceFullscreen) {
        // No room for a window either: the display-sized window stays as the system placed it.
        std::fprintf(stderr, "Full screen is not available on this desktop, and the game does not fit a window.\n");
        return;
    }
    std::fprintf(stderr, "Full screen is not available on this desktop: the game runs in a window.\n");
    mFullScreenFailed = true;
    SwitchScreenMode(true);
}

void KivoAppBase::SwitchScreenMode(bool windowed, bool want3D, bool force)
{
    if (mForceFullscreen)
        windowed = false;
    if (windowed == mIsWindowed && !force) {
        Set3DAcceleration(want3D, true);
        return;
    }
    Set3DAcceleration(want3D, false);
    mIsWindowed = windowed;
    CreateMainWindow();
    if (!mMainWindow)
        return;
    ShowMainWindow(!mOpeningUrl);
    if (!mMainWindow)
        return;
    if (mSoundManager)
        mSoundManager->AttachToWindow(mMainWindow, mIsWindowed);
    mLastModeChangeTime = Now();
}

void KivoAppBase::SwitchScreenMode(bool windowed)
{
    SwitchScreenMode(windowed, Is3DAccelerated(), false);
}

void KivoAppBase::SwitchScreenMode()
{
    SwitchScreenMode(mIsWindowed, Is3DAccelerated(), true);
}

void KivoAppBase::UseVideoMemoryDrawSurface(bool on)
{
    if (on == mVideoMemoryDrawSurface)
        return;
    mVideoMemoryDrawSurface = on;
    if (mDisplay) {
        mDisplay->UseVideoMemoryDrawSurface(on);
        mWidgetManager->screenImage = mDisplay->mScreenImage;
    }
    mWidgetManager->InvalidateAll();
}

void KivoAppBase::ActivateMainWindow(uintptr_t first, intptr_t)
{
    if (first != 0 || !mMainWindow)
        return;
    if (mMainWindow->IsMinimized())
        mMainWindow->Restore();
    mMainWindow->Raise();
}

intptr_t KivoAppBase::WindowProc(plat::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    KivoAppBase* app = window ? static_cast<KivoAppBase*>(window->GetUserData()) : nullptr;
    if (!app)
        return plat::DefWindowProc(window, message, wParam, lParam);
    return app->HandleWindowMessage(window, message, wParam, lParam);
}

intptr_t KivoAppBase::DefaultWindowMessage(plat::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == mNotifyMessage && mNotifyMessage != 0 && window == mMainWindow) {
        ActivateMainWindow(wParam, lParam);
        return 0;
    }
    return plat::DefWindowProc(window, message, wParam, lParam);
}

intptr_t KivoAppBase::HandleWindowMessage(plat::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    using namespace plat;
    intptr_t filtered = 0;
    if (mScreensaverMode && ScreensaverFilterMessage(window, message, wParam, lParam, filtered))
        return filtered;
    switch (message) {
    case WM_DESTROY:
        DebugTrace("DESTROYED HWND: %u\r\n", window->Id());
        return DefaultWindowMessage(window, message, wParam, lParam);
    case WM_ENABLE:
        mIsDisabled = wParam == 0;
        return DefaultWindowMessage(window, message, wParam, lParam);
    case WM_PAINT:
        if (!mInitialized || mCrashed)
            return DefaultWindowMessage(window, message, wParam, lParam);
        if (mRunning)
            PresentFrame(nullptr);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_QUERYOPEN:
        return CanRestoreWindow() ? DefaultWindowMessage(window, message, wParam, lParam) : 0;
    case WM_ENDSESSION:
        Shutdown();
        return DefaultWindowMessage(window, message, wParam, lParam);
    case WM_SETCURSOR:
        if (!mCrashed)
            RefreshCursor();
        return 1;
    case WM_NCLBUTTONDOWN: {
        intptr_t r = DefaultWindowMessage(window, message, wParam, lParam);
        ResetFrameTiming();
        return r;
    }
    case WM_SYSCHAR:
        return ConsumesAltKey(int(wParam)) ? 0 : DefaultWindowMessage(window, message, wParam, lParam);
    case WM_SYSCOMMAND: {
        uint32_t cmd = uint32_t(wParam) & 0xFFF0;
        if (cmd == SC_MONITORPOWER)
            return mLoaded ? DefaultWindowMessage(window, message, wParam, lParam) : 0;
        if (cmd == SC_SCREENSAVE)
            return mLoaded && mIsPhysWindowed ? DefaultWindowMessage(window, message, wParam, lParam) : 0;
        return DefaultWindowMessage(window, message, wParam, lParam);
    }
    case WM_ACTIVATEAPP:
        if (!mDemo->IsPlaying() && window == mMainWindow)
            mActive = wParam != 0;
        break;
    default:
        break;
    }
    if (!MessageRouter::IsQueued(message))
        return DefaultWindowMessage(window, message, wParam, lParam);
    if (mSystemPopupShowing)
        return DefaultWindowMessage(window, message, wParam, lParam);

    const bool keyDown = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    if (keyDown || message == WM_KEYUP || message == WM_SYSKEYUP) {
        if (wParam == uintptr_t(VK_CONTROL))
            mCtrlDown = keyDown;
        else if (wParam == uintptr_t(VK_MENU))
            mAltDown = keyDown;
        else if (wParam == uintptr_t(VK_SHIFT))
            mShiftDown = keyDown;
        if (keyDown && HandleImmediateDebugKey(int(wParam), mCtrlDown, mAltDown))
            return 0;
    }

    if (!mMessages->Defer(Message{window, message, wParam, lParam}))
        return DefaultWindowMessage(window, message, wParam, lParam);

    switch (message) {
    case WM_SIZE:
        mSizeMinimized = wParam == SIZE_MINIMIZED;
        return DefaultWindowMessage(window, message, wParam, lParam);
    case WM_SYSKEYDOWN:
        return wParam == uintptr_t(VK_F4) ? DefaultWindowMessage(window, message, wParam, lParam) : 0;
    case WM_CLOSE:
        OnCloseRequested();
        return 0;
    default:
        return DefaultWindowMessage(window, message, wParam, lParam);
    }
}

bool KivoAppBase::ProcessDeferredMessages(bool oneOnly)
{
    plat::Message m;
    while (mMessages->TakeNext(m)) {
        if (mDemo->IsRecording() && !mShutdown)
            RecordDemoMessage(m);
        if (mDemo->IsPlaying())
            HandleDemoControlMessage(m);
        else
            HandleDeferredMessage(m);
        if (m.message == plat::WM_CLOSE && (m.window == mMainWindow || m.window == mInvisibleWindow)) {
            mDemo->SetCloseRequested(true);
            Shutdown();
        }
        if (oneOnly)
            break;
    }
    return !mMessages->Empty();
}

void KivoAppBase::HandleDeferredMessage(const plat::Message& m)
{
    using namespace plat;
    // Whatever the user or the system does may change the picture: frames are drawn in full again.
    if (m.message != WM_TIMER && mDisplay)
        mDisplay->mUnchangedPresents = 0;
    switch (m.message) {
    case WM_ACTIVATEAPP:
        if (m.window != mMainWindow || mCrashed || mShutdown)
            break;
        ApplyActivationState();
        break;
    case WM_MOVE:
        if (m.window == mMainWindow && mIsPhysWindowed && mMainWindow->IsVisible() && !mMainWindow->IsMinimized())
            mMainWindow->GetPosition(mPreferredX, mPreferredY);
        break;
    case WM_SIZE: {
        if (m.window == mMainWindow)
            ApplyMinimizedState(m.wParam == SIZE_MINIMIZED);
        if (m.wParam == SIZE_MAXIMIZED)
            SwitchScreenMode(false);
        break;
    }
    case WM_SYSCOLORCHANGE:
    case WM_DISPLAYCHANGE:
        mWidgetManager->OnSystemColorsChangedTree();
        mWidgetManager->InvalidateAll();
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        mLastUserInputTime = mLastTimerTick;
        int key = int(m.wParam);
        if (m.message == WM_SYSKEYDOWN && key == VK_RETURN) {
            if (!mForceFullscreen && !mFullScreenFailed) {
                SwitchScreenMode(!mIsWindowed);
                ClearKeyStates();
            }
            break;
        }
        if (key == 'D' && mWidgetManager->keyDown[VK_CONTROL] && mWidgetManager->keyDown[VK_MENU])
            mDebugKeysEnabled = !mDebugKeysEnabled;
        if (mDebugKeysEnabled && HandleDebugKey(key))
            break;
        mWidgetManager->InputKeyDown(key);
        break;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
        mLastUserInputTime = mLastTimerTick;
        mWidgetManager->InputKeyUp(int(m.wParam));
        break;
    case WM_CHAR:
        mLastUserInputTime = mLastTimerTick;
        mWidgetManager->InputChar(char(m.wParam & 0xFF));
        break;
    case WM_TIMER:
        HandleTimerMessage();
        break;
    case WM_MOUSEWHEEL: {
        int delta = int16_t(HiWord(m.wParam)) / WHEEL_DELTA;
        mWidgetManager->InputMouseWheel(int8_t(delta));
        break;
    }
    default:
        if (m.message >= WM_MOUSEMOVE && m.message <= WM_MBUTTONUP)
            HandleMouseMessage(m.window, m.message, m.lParam);
        break;
    }
}

void KivoAppBase::HandleTimerMessage()
{
    if (mCrashed || !mRunning)
        return;
    uint32_t now = Now();
    if (uint32_t(now - mLastTimerTick) > kTimerStreakGapMs)
        mTimerStreakStart = now;
    mLastTimerTick = now;

    if (mOpeningUrl && uint32_t(now - mTimerStreakStart) > kUrlSteadyMs) {
        if (uint32_t(now - mOpeningUrlTime) > kUrlOpenedAfterMs && !mActive)
            OnUrlOpened();
        else if (uint32_t(now - mOpeningUrlTime) > kUrlFailedAfterMs && mActive)
            OnUrlOpenFailed();
    }

    if (!mMainWindow || !mDisplay)
        return;
    int x = 0, y = 0;
    bool over = mMainWindow->GetPointer(x, y);
    const TRect<int>& pres = mDisplay->mPresentationRect;
    bool inside = over && x >= 0 && y >= 0 && x < pres.mWidth && y < pres.mHeight;
    if (inside != mMouseIn) {
        RecordDemoMouseInside(inside);
        if (!inside) {
            mWidgetManager->MapInputPoint(x, y);
            mWidgetManager->InputMouseExit(x, y);
        }
        mMouseIn = inside;
        RefreshCursor();
    }
}

void KivoAppBase::HandleMouseMessage(plat::Window*, uint32_t message, intptr_t lParam)
{
    using namespace plat;
    if (mCrashed)
        return;
    int x = XFromLParam(lParam), y = YFromLParam(lParam);
    mPointerX = x;
    mPointerY = y;
    mWidgetManager->MapInputPoint(x, y);
    mLastUserInputTime = mLastTimerTick;
    mWidgetManager->InputMouseMove(x, y);
    if (!mMouseIn) {
        RecordDemoMouseInside(true);
        mMouseIn = true;
        RefreshCursor();
    }
    auto capture = [this](bool on) {
        if (mMainWindow)
            mMainWindow->SetCapture(on);
    };
    auto releaseUnlessOthers = [&](uint32_t keep) {
        if ((mWidgetManager->physicalButtons & ~keep) == 0)
            capture(false);
    };
    auto press = [&](MouseClick click) {
        capture(true);
        mWidgetManager->InputMouseDown(x, y, int(click));
    };
    auto release = [&](MouseClick click, uint32_t bit) {
        releaseUnlessOthers(bit);
        mWidgetManager->InputMouseUp(x, y, int(click));
    };
    switch (message) {
    case WM_LBUTTONDOWN: press(MouseClick::Left); break;
    case WM_LBUTTONDBLCLK: press(MouseClick::LeftDouble); break;
    case WM_RBUTTONDOWN: press(MouseClick::Right); break;
    case WM_RBUTTONDBLCLK: press(MouseClick::RightDouble); break;
    case WM_MBUTTONDOWN: press(MouseClick::Middle); break;
    case WM_LBUTTONUP: release(MouseClick::Left, kLeftButtonBit); break;
    case WM_RBUTTONUP: release(MouseClick::Right, kRightButtonBit); break;
    case WM_MBUTTONUP: release(MouseClick::Middle, kMiddleButtonBit); break;
    default: break;
    }
}

// ---------------------------------------------------------------- registry

bool KivoAppBase::WriteRegistryValue(const std::string& valuePath, uint32_t type, const void* data, uint32_t size)
{
    std::string keyPath, name;
    if (!mSettings->KeyPath(valuePath, keyPath, name))
        return false;
    Buffer& stream = mDemo->Stream();
    if (mDemo->IsPlaying()) {
        if (mDemo->IsCloseRequested())
            return true;
        TakeDemoRecord();
        return stream.ReadBits(1) != 0;
    }
    // The write reports what really happened to the value, not only whether the key opened.
    bool ok = mSettings->Write(valuePath, type, data, size);
    if (mDemo->IsRecording()) {
        WriteDemoRecordCode(DemoRecordCode::RegistryWrite);
        stream.WriteBits(ok ? 1 : 0, 1);
    }
    return ok;
}

bool KivoAppBase::WriteRegistryText(const std::string& valuePath, const std::string& text)
{
    return WriteRegistryValue(valuePath, plat::REG_SZ, text.c_str(), uint32_t(text.size() + 1));
}

bool KivoAppBase::WriteRegistryNumber(const std::string& valuePath, int32_t value)
{
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(uint32_t(value) >> (8 * i));
    return WriteRegistryValue(valuePath, plat::REG_DWORD, bytes, 4);
}

bool KivoAppBase::WriteRegistryFlag(const std::string& valuePath, bool value)
{
    return WriteRegistryNumber(valuePath, value ? 1 : 0);
}

bool KivoAppBase::ReadRegistryValue(uint32_t rootKey, const std::string& valuePath, uint32_t& type, void* buffer,
                                    uint32_t& size)
{
    std::string keyPath, name;
    if (!mSettings->KeyPath(valuePath, keyPath, name))
        return false;
    Buffer& stream = mDemo->Stream();
    if (mDemo->IsPlaying()) {
        if (mDemo->IsCloseRequested())
            return false;
        TakeDemoRecord();
        if (stream.ReadBits(1) == 0)
            return false;
        uint32_t recordedType = stream.ReadBits(32);
        uint32_t recordedSize = stream.ReadBits(32);
        // Recorded bytes beyond the caller's capacity are consumed, never written past the buffer.
        std::vector<uint8_t> bytes(std::min<uint32_t>(recordedSize, plat::RegistryStore::kMaxDataSize));
        stream.ReadBytes(bytes.data(), int32_t(bytes.size()));
        if (recordedSize > size || recordedSize > bytes.size())
            return false;
        std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(buffer));
        type = recordedType;
        size = recordedSize;
        return true;
    }
    uint32_t t = 0, s = size;
    bool ok = mSettings->Read(rootKey, valuePath, t, buffer, s);
    if (mDemo->IsRecording()) {
        WriteDemoRecordCode(DemoRecordCode::RegistryRead);
        stream.WriteBits(ok ? 1 : 0, 1);
        if (ok) {
            stream.WriteBits(t, 32);
            stream.WriteBits(s, 32);
            stream.WriteBytes(static_cast<const uint8_t*>(buffer), int32_t(s));
        }
    }
    if (ok) {
        type = t;
        size = s;
    }
    return ok;
}

bool KivoAppBase::ReadRegistryValue(const std::string& valuePath, uint32_t& type, void* buffer, uint32_t& size)
{
    return ReadRegistryValue(plat::HKEY_CURRENT_USER, valuePath, type, buffer, size);
}

bool KivoAppBase::ReadRegistryText(const std::string& valuePath, std::string& text)
{
    std::vector<char> buf(4096);
    uint32_t type = 0, size = uint32_t(buf.size());
    if (!ReadRegistryValue(valuePath, type, buf.data(), size) || type != plat::REG_SZ)
        return false;
    text.assign(buf.data(), size);
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return true;
}

bool KivoAppBase::ReadRegistryNumber(const std::string& valuePath, int32_t& value)
{
    uint8_t bytes[4];
    uint32_t type = 0, size = 4;
    if (!ReadRegistryValue(valuePath, type, bytes, size) || type != plat::REG_DWORD || size != 4)
        return false;
    value = int32_t(uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                    (uint32_t(bytes[3]) << 24));
    return true;
}

bool KivoAppBase::ReadRegistryFlag(const std::string& valuePath, bool& value)
{
    int32_t n = 0;
    if (!ReadRegistryNumber(valuePath, n))
        return false;
    value = n != 0;
    return true;
}

void KivoAppBase::EraseRegistryValue(const std::string& valuePath)
{
    mSettings->Erase(valuePath);
}

void KivoAppBase::SaveSettingsToRegistry()
{
    // Whole hundredths, cut as ever, but 0.29 * 100 (28.999...) is 29: a stored volume comes back.
    WriteRegistryNumber("MusicVolume", int32_t(mVolumes->Music() * 100 + 1e-9));
    WriteRegistryNumber("SfxVolume", int32_t(mVolumes->Sfx() * 100 + 1e-9));
    WriteRegistryNumber("Muted", mVolumes->IsMutedByUser() ? 1 : 0);
    WriteRegistryNumber("ScreenMode", mIsWindowed ? 0 : 1);
    WriteRegistryNumber("PreferredX", mPreferredX);
    WriteRegistryNumber("PreferredY", mPreferredY);
    WriteRegistryNumber("CustomCursors", mCustomCursorsEnabled ? 1 : 0);
    WriteRegistryNumber("InProgress", 0);
    WriteRegistryFlag("WaitForVSync", mWaitForVSync);
}

void KivoAppBase::LoadSettingsFromRegistry()
{
    mSettingsLoaded = true;
    if (HasTextProperty("RegistryKey"))
        mRegistryKey = GetTextProperty("RegistryKey", mRegistryKey);
    if (mRegistryKey.empty())
        return;
    int32_t n = 0;
    // Stored only: the players get them once they exist.
    if (ReadRegistryNumber("MusicVolume", n))
        mVolumes->SetMusic(n / 100.0, nullptr);
    if (ReadRegistryNumber("SfxVolume", n))
        mVolumes->SetSfx(n / 100.0, nullptr);
    if (ReadRegistryNumber("Muted", n))
        mVolumes->RestoreUserMute(n);
    if (ReadRegistryNumber("ScreenMode", n))
        mIsWindowed = n == 0;
    // A place far off any screen is brought near one here; the work area decides the rest.
    if (ReadRegistryNumber("PreferredX", n))
        mPreferredX = std::clamp<int32_t>(n, -kMaxWindowPlace, kMaxWindowPlace);
    if (ReadRegistryNumber("PreferredY", n))
        mPreferredY = std::clamp<int32_t>(n, -kMaxWindowPlace, kMaxWindowPlace);
    if (ReadRegistryNumber("CustomCursors", n))
        EnableCustomCursors(n != 0);
    bool flag = false;
    if (ReadRegistryFlag("WaitForVSync", flag))
        mWaitForVSync = flag;
    if (ReadRegistryNumber("InProgress", n))
        mPreviousRunClean = n == 0;
    if (!mScreensaverMode)
        WriteRegistryNumber("InProgress", 1);
}

} // namespace Kivo
