#include "engine/app/KivoAppBase.h"

#include "engine/app/AppSettings.h"
#include "engine/app/AppWidgetHost.h"
#include "engine/app/CrashReporter.h"
#include "engine/app/DemoFile.h"
#include "engine/app/DemoHTTPLink.h"
#include "engine/app/DemoSession.h"
#include "engine/app/DialogStack.h"
#include "engine/app/MainWindow.h"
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
#include "platform/ending/Ending.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileLock.h"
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

} // namespace

// ---------------------------------------------------------------- construction

KivoAppBase::KivoAppBase()
    : mFrameClock(new FrameClock()), mVolumes(new VolumeControl()), mDemo(new DemoSession()),
      mSettings(new RecordedSettings(mRegistryKey, *mDemo, *mFrameClock)), mMessages(new MessageRouter(*this)),
      mSystemScreensaver(new SystemScreensaverWatch([this](plat::SystemScreensaverState& state) {
          return plat::QuerySystemScreensaver(GetMainWindow(), state);
      })),
      mWindow(new MainWindow())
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
    mWidgetManager.Set(new WidgetManager(mWidgetHost.get()));
    mResourceManager.Set(new ResourceManager(this));
    mDialogs.reset(new DialogStack(*mWidgetManager));
    ImageHost::SetGlobal(this);
    mHTTPDemoLink.reset(new DemoHTTPLink(this));
    HTTPTransfer::SetDemoLink(mHTTPDemoLink.get());
}

KivoAppBase::~KivoAppBase()
{
    Shutdown();
    if (mDemo->IsRecording())
        mDemoToWrite.reset(new plat::ProcessEndHold());
    // The loading thread may still use the parts released below.
    WaitForLoadingThread();
    AskAbout3DAtExit();
    // Widgets leaving the tree from here on call nothing back: what they would call is going.
    if (mWidgetManager)
        mWidgetManager->BeginTeardown();
    // Widgets still waiting for a loop pass go with the application, while their tree is there.
    for (auto& entry : mSafeDeleteList)
        delete entry.second;
    mSafeDeleteList.clear();
    // The windows no longer speak to the application while its parts go.
    if (mInvisibleWindow)
        mInvisibleWindow->SetUserData(nullptr);
    if (plat::Window* main = GetMainWindow())
        main->SetUserData(nullptr);
    if (!mHeldDataFolder.empty())
        plat::ReleasePrivateFolder(mHeldDataFolder);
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
    if (!app || app->mScreensaverMode || !app->mWindow->IsPhysWindowed())
        return;
    if (app->mSystemScreensaver->Check(now, app->mLastUserInputTime))
        app->mWidgetManager->InvalidateAll();
}

void KivoAppBase::FinishTeardown()
{
    // The display is gone: the application's own lock guards the image set now.
    DetachImageHosts();
    if (WidgetHost::GetGlobal() == mWidgetHost.get())
        WidgetHost::SetGlobal(nullptr);
    if (gApp == this)
        gApp = nullptr;
    if (mDemo->IsRecording())
        WriteDemoFile();
    mDemoToWrite.reset();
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

void KivoAppBase::OnButtonPressed(int) { }
void KivoAppBase::OnButtonClicked(int) { }
void KivoAppBase::OnButtonHeld(int) { }
void KivoAppBase::OnButtonHoverBegin(int) { }
void KivoAppBase::OnButtonHoverEnd(int) { }
void KivoAppBase::OnButtonHoverMove(int, int, int) { }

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

void KivoAppBase::FinishLoading() { }
void KivoAppBase::OnEngineInit() { }
void KivoAppBase::OnShutdown() { }
void KivoAppBase::BeforeTerminate() { }
void KivoAppBase::RunLoadingThread() { }
void KivoAppBase::BeforeDisplaySetup() { }
void KivoAppBase::AddCrashReportFields(std::map<std::string, std::string>&) { }
void KivoAppBase::BeforeDisplayReinit() { }
void KivoAppBase::AfterDisplayReinit() { }
void KivoAppBase::OnModalDialogOpened() { }
void KivoAppBase::OnModalDialogClosed() { }
void KivoAppBase::OnActivated() { }
void KivoAppBase::OnDeactivated() { }
void KivoAppBase::OnCloseRequested() { }
void KivoAppBase::On3DTestResult() { }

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
    TakeMainThread();
    if (mShutdown || !StartVideo())
        return;
    DDInterface::UseSystemDesktop();
    BeforeReadSettings();
    LoadSettingsFromRegistry();
    OpenUserDataFolder();
    ApplyCommandLineAndFolders();
    ClaimSingleInstance();
    if (!SeedRandomAndLoadDemo())
        return;
    if (!CreateWindows())
        return;
    StartSound();
    if (mScreensaverMode)
        SetCursor(int(CursorKind::None));
    OnEngineInit();
    mInitialized = true;
}

void KivoAppBase::TakeMainThread()
{
    mMainThreadId = std::this_thread::get_id();
    mMainThreadSystemId = plat::CurrentThreadId();
    plat::MarkMainThread();
    // A file-size limit then fails the write that meets it (the writer keeps the old file)
    // instead of ending the game.
    plat::IgnoreFileSizeLimitSignal();
}

bool KivoAppBase::StartVideo()
{
    // Without a display and event system there is nothing to show: the player is told so.
    std::string videoError;
    if (plat::InitVideo(&videoError))
        return true;
    plat::ShowMessage(GetTextProperty("YOU_NEED_DIRECTX", "You need a display"),
                      GetTextProperty("APP_REQUIRES_DIRECTX",
                                      "This application needs a working display to run.  The video system "
                                      "could not start: ") +
                          videoError,
                      MB_OK | MB_ICONERROR);
    DoExit(1);
    return false;
}

void KivoAppBase::OpenUserDataFolder()
{
    // Per-user application-data folder: this user's own, and so is everything in it, read and
    // written by no one else (whoever could write it could plant what the game reads or swap what
    // it writes). Without such a folder the run goes on keeping nothing there, as where the system
    // offers none.
    // It is held open from here on, so that renaming it away and putting something else at its
    // name cannot redirect what the game writes there.
    std::string dataFolder = UserDataHome() + "/" + FolderSafe(mCompanyName) + "/" + FolderSafe(mProductName) + "/";
    if (!mHeldDataFolder.empty())
        plat::ReleasePrivateFolder(mHeldDataFolder);
    mHeldDataFolder.clear();
    mDataFolderInUse.clear();
    std::string refused;
    // Saves the disk did not let go into place are finished here, before anything reads them.
    std::vector<plat::UnfinishedSave> unfinished;
    const plat::PrivateFolder dataCheck = plat::HoldPrivateFolder(dataFolder, &refused, &unfinished);
    const StartWords words = Words();
    std::string reason = words.FolderRefusedBecause(dataCheck);
    bool usable = plat::IsUsable(dataCheck);
    if (usable) {
        // One game at a time keeps its data here, whatever runtime folder or session each
        // started in: the lock is the held folder itself, taken before anything there is read,
        // so no name removed or mode changed there lets another game take a lock of its own. A
        // game that finds it taken keeps nothing here (and ClaimSingleInstance ends it).
        std::string problem;
        const plat::SingleInstance::DataLock lock = InstanceLock().LockData(dataFolder, &problem);
        if (lock != plat::SingleInstance::DataLock::Held) {
            usable = false;
            plat::ReleasePrivateFolder(dataFolder);
            if (lock == plat::SingleInstance::DataLock::Taken)
                mDataFolderInUse = dataFolder;
            reason = words.FolderNotLocked(problem);
        }
    }
    // The crash handler writes its report there and may take no lock to learn where.
    CrashReporter::SetReportFolder(usable ? dataFolder : std::string());
    if (usable) {
        mHeldDataFolder = dataFolder;
        SetAppDataDirectory(dataFolder);
        if (const std::string text = words.UnfinishedSaves(unfinished); !text.empty())
            Report(text);
    } else {
        SetAppDataDirectory(std::string());
        if (mDataFolderInUse.empty())
            plat::ShowMessage(words.Caption("DATA_FOLDER_REFUSED_CAPTION", "Saved data"),
                              words.DataFolderRefused(refused.empty() ? dataFolder : refused, reason),
                              plat::kMbOk | plat::kMbIconWarning, plat::TextIn::Utf8);
    }
    if (!IsAbsoluteDemoPath(mDemo->FileName()))
        mDemo->SetFileName(GetAppDataDirectory() + mDemo->FileName());
}

StartWords KivoAppBase::Words() const
{
    return StartWords(
        [this](const std::string& name, const std::string& defaultText) { return GetTextProperty(name, defaultText); });
}

void KivoAppBase::ApplyCommandLineAndFolders()
{
    if (!mCmdLineParsed)
        ProcessCommandLine();
    if (mScreensaverMode)
        mOnlyOneInstance = false;
    if (!OverrideWorkingDirectory(mProgramFolder) && !mProgramFolder.empty())
        plat::ChangeFolder(mProgramFolder);
    if (gPakInterface)
        gPakInterface->AddArchive("main.pak");
}

plat::SingleInstance& KivoAppBase::InstanceLock()
{
    // Made by whichever comes first, the per-user folder's lock or the claim, and kept.
    if (!mMutex)
        mMutex.reset(new plat::SingleInstance(mProductName + "Mutex"));
    return *mMutex;
}

void KivoAppBase::ClaimSingleInstance()
{
    mNotifyMessage = plat::RegisterWindowMessage(("Notify" + mProductName).c_str());
    if (!InstanceLock().Acquire() || !mDataFolderInUse.empty())
        OnSecondInstance();
}

bool KivoAppBase::SeedRandomAndLoadDemo()
{
    mRandSeed = Now();
    SeedGlobalRandom(mRandSeed);
    if (mDemo->IsPlaying()) {
        std::string error;
        if (!ReadDemoFile(error)) {
            mDemo->SetPlaying(false);
            ShowUtf8ErrorPopup(error);
            DoExit(0);
            return false;
        }
    }
    // Scripts and game code draw from the runtime's generator: a played demo must give them the
    // recorded run's numbers.
    std::srand(mRandSeed);
    return true;
}

bool KivoAppBase::CreateWindows()
{
    mInvisibleWindowOwner = plat::Window::CreateMessageOnly(mTitle);
    mInvisibleWindow = mInvisibleWindowOwner.get();
    mInvisibleWindow->SetUserData(this);

    BeforeDisplaySetup();
    TRect<int> screen(0, 0, mWidth, mHeight);
    mWidgetManager->SetInputMapping(screen, screen);
    if (mWindow->TooLargeForWindow(mWidth, mHeight)) {
        mWindow->SetWindowed(false);
        mWindow->SetForceFullscreen(true);
    }
    CreateMainWindow();
    if (mShutdown && !GetMainWindow())
        return false;
    ReadInitialDemoVideoMode();
    return true;
}

void KivoAppBase::StartSound()
{
    if (!mSoundManager)
        mSoundManager.Set(new DSoundManager(mNoSound ? nullptr : GetMainWindow(), mWantFMod));
    SetSfxVolume(mVolumes->Sfx());
    mMusicInterface.Set(MakeMusicInterface(mInvisibleWindow));
    SetMusicVolume(mVolumes->Music());
}

void KivoAppBase::OnSecondInstance()
{
    if (!mOnlyOneInstance) {
        // A screensaver runs beside a game (a box would stand over it), keeping nothing in the
        // data that game holds: said where it is seen without being in the way.
        if (!mDataFolderInUse.empty()) {
            const std::string line = Words().DataFolderInUse(mDataFolderInUse);
            std::fprintf(stderr, "%s\n", line.c_str());
        }
        return;
    }
    // The first is reached through the runtime folder when both share it; a game on the same
    // data started from another session (or without a runtime folder) cannot be, and the player
    // is told instead of seeing nothing happen, for as long as that game runs: once it has ended
    // (its lock on the data is free), the box goes and this start goes on as a first start would,
    // with the settings that game left and the data locked anew.
    const bool reached = mNotifyMessage != 0 && mMutex && mMutex->NotifyFirst();
    while (!reached && !mDataFolderInUse.empty()) {
        const std::string inUse = mDataFolderInUse;
        const int answer = plat::ShowMessage(
            GetTextProperty("ALREADY_RUNNING_CAPTION", "Already running"), Words().AlreadyRunning(mDataFolderInUse),
            plat::kMbOk | plat::kMbIconInfo, plat::TextIn::Utf8,
            [&inUse] { return plat::FileLock().LockFolder(inUse) == plat::FileLock::State::Taken; });
        if (answer != plat::kIdNoLongerTrue)
            break;
        LoadSettingsFromRegistry();
        OpenUserDataFolder();
        if (mDataFolderInUse.empty() && InstanceLock().Acquire())
            return;
    }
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
    plat::TextIn textIn = plat::TextIn::CodePage;
    {
        ScopedLock lock(mPendingLock);
        text.swap(mPendingFatalText);
        textIn = mPendingFatalTextIn;
    }
    if (!text.empty() && textIn == plat::TextIn::Utf8)
        ShowUtf8ErrorPopup(text);
    else if (!text.empty())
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
    if (plat::Window* main = GetMainWindow())
        main->Hide();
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
    mVolumes->SetMixer(volume, mSoundManager.Get());
}

void KivoAppBase::SetMusicVolume(double volume)
{
    mVolumes->SetMusic(volume, mMusicInterface.Get());
}

void KivoAppBase::SetSfxVolume(double volume)
{
    mVolumes->SetSfx(volume, mSoundManager.Get());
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
        if (plat::Window* main = GetMainWindow())
            main->SetCapture(false);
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

} // namespace Kivo
