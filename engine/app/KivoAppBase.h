#pragma once
// The engine's application object: one per process. It owns the main window, the display driver,
// the widget manager, the resource manager, the sound manager and the music interface, runs the
// start-up sequence, the main loop with its fixed-step updates and paced drawing, and keeps the
// user's settings in the registry. Almost every operation is virtual so that the game can
// override it; the ones called hooks do nothing here.
#include "engine/app/AspectRatio.h"
#include "engine/app/Buffer.h"
#include "engine/app/CriticalLock.h"
#include "engine/display/DisplayHost.h"
#include "engine/graphics/ImageHost.h"
#include "engine/graphics/TRect.h"
#include "engine/widgets/ButtonListener.h"
#include "engine/widgets/DialogListener.h"
#include "engine/graphics/FontHost.h"
#include "engine/graphics/ImageHost.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/SharedImageEntry.h"
#include "engine/resources/ResourceHost.h"
#include "platform/window/Messages.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace plat {
class Cursor;
class Window;
class RegistryStore;
class SingleInstance;
}

namespace Kivo {

class DDInterface;
class HTTPDemoLink;
class Dialog;
class Font;
class Image;
class MemoryImage;
class Color;
class MusicInterface;
class ResourceManager;
class SoundManager;
class Widget;
class WidgetManager;

class KivoAppBase;
struct AppCursors;
// The process-wide application pointer.
extern KivoAppBase* gApp;

// The message-box answers and styles the engine passes (Win32 numbers).
enum : int { MB_OK = 0x0, MB_YESNO = 0x4, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, IDYES = 6, IDNO = 7 };

// Besides its two listener interfaces it serves the display driver (DisplayHost), the software
// images (ImageHost), the resource manager (ResourceHost) and the fonts (FontHost) of this process.
class KivoAppBase : public ButtonListener, public DialogListener, public DisplayHost, public ResourceHost,
                    public FontHost, public ImageHost {
public:
    KivoAppBase();

    // --- virtual operations, in their fixed order (the first seven are ButtonListener's) ---
    void OnButtonPressed(int id, int clickCount) override;
    void OnButtonPressed(int id) override;
    void OnButtonClicked(int id) override;
    void OnButtonHeld(int id) override;
    void OnButtonHoverBegin(int id) override;
    void OnButtonHoverEnd(int id) override;
    void OnButtonHoverMove(int id, int x, int y) override;
    virtual bool ProcessFrame(bool allowSleep);
    virtual void UpdateFrame();
    virtual bool StepUpdate();
    virtual void UpdateInterpolated(float fraction);
    virtual void CreateMainWindow();
    virtual void RefreshCursor();
    virtual void ApplyStorageFlagsToImages();
    virtual void FreeNativeCachesOfImages();
    virtual void FreeAllCachesOfImages();
    virtual void FinishLoading();
    ~KivoAppBase() override;
    virtual MusicInterface* MakeMusicInterface(plat::Window* window);
    virtual void OnEngineInit();
    virtual void OnShutdown();
    virtual void BeforeTerminate();
    virtual void RunLoadingThread();
    virtual void SaveSettingsToRegistry();
    virtual void LoadSettingsFromRegistry();
    virtual Dialog* MakeDialog(int id, bool modal, const std::string& header, const std::string& lines,
                               const std::string& footer, int buttonMode);
    virtual void BeforeDisplaySetup();
    virtual void BeginSystemPopup();
    virtual void EndSystemPopup();
    virtual int ShowMessageBox(const std::u16string& text, const std::u16string& caption, unsigned flags);
    virtual int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags);
    virtual void ShowErrorPopup(const std::u16string& text);
    void ShowErrorPopup(const std::string& text) override;
    virtual void AppendScreensaverErrorLog(const std::string& text);
    virtual void DeleteWidgetLater(Widget* widget);
    virtual void OnUrlOpenFailed();
    virtual void OnUrlOpened();
    virtual bool OpenUrl(const std::string& url, bool shutdownAfterwards);
    virtual std::string QueryProductVersion(const std::string& filePath);
    virtual void OnCrashDetected();
    virtual std::string GetCrashInfoText();
    virtual void AddCrashReportFields(std::map<std::string, std::string>& fields);
    virtual void Shutdown();
    virtual void ProcessCommandLine();
    virtual void SplitCommandLine(const std::string& commandLine);
    virtual void ApplyCommandLineOption(const std::string& name, const std::string& value);
    virtual void ActivateMainWindow(uintptr_t first, intptr_t second);
    virtual void OnSecondInstance();
    virtual void Run();
    virtual void Initialize();
    virtual void BeforeDisplayReinit();
    virtual void AfterDisplayReinit();
    virtual bool OverrideWorkingDirectory(const std::string& folder);
    virtual void PlaySoundEffect(int soundId, int pan);
    virtual void PlaySoundEffect(int soundId);
    virtual double GetMixerVolume();
    virtual double GetMusicVolume();
    virtual double GetSfxVolume();
    virtual bool IsMuteActive();
    virtual void SetMixerVolume(double volume);
    virtual void SetMusicVolume(double volume);
    virtual void SetSfxVolume(double volume);
    virtual void PushMute(bool automatic);
    virtual void PopMute(bool automatic);
    virtual double GetLoadingThreadProgress();
    // A new display image decoded from the file (with its alpha companion), or null.
    MemoryImage* LoadImageFile(const std::string& path, bool commit) override;
    virtual void SwitchScreenMode(bool windowed, bool want3D, bool force);
    virtual void SwitchScreenMode(bool windowed);
    virtual void SwitchScreenMode();
    virtual void UseVideoMemoryDrawSurface(bool on);
    virtual Dialog* OpenDialog(int id, bool modal, const std::string& header, const std::string& lines,
                               const std::string& footer, int buttonMode);
    virtual Dialog* FindDialog(int id);
    virtual void RegisterDialog(Dialog* dialog);
    virtual void RegisterDialog(int id, Dialog* dialog);
    virtual bool CloseDialog(Dialog* dialog);
    virtual bool CloseDialog(int id);
    virtual bool CloseDialog(int id, bool removeWidget, bool deleteWidget);
    virtual int CountDialogs();
    virtual void OnModalDialogOpened();
    virtual void OnModalDialogClosed();
    virtual void OnActivated();
    virtual void OnDeactivated();
    virtual bool ConsumesAltKey(int character);
    virtual bool HandleDebugKey(int key);
    virtual bool HandleImmediateDebugKey(int key, bool ctrl, bool alt);
    virtual void OnCloseRequested();
    void On3DTestResult() override;
    virtual std::string GetCrashDemoFile();
    virtual bool ReservedCheck(int first, int second);
    virtual bool DrawChangedAreas();
    virtual void PresentFrame(const TRect<int>* rect);
    virtual void BeforeReadSettings();
    virtual void RunMainLoop();
    virtual bool PumpOnce(bool* updated);
    virtual bool RunOneFrame();
    virtual bool CanRestoreWindow();

    // DialogListener: a dialog's buttons become button events 2000 + id (yes/OK), 3000 + id (no).
    void OnDialogButtonPressed(int dialogId, int buttonId) override;
    void OnDialogButtonClicked(int dialogId, int buttonId) override;

    // --- non-virtual operations ---
    // Ends the process with the code (exit-time destruction runs). Off the main thread the exit
    // is handed to the main thread, which performs it at its next loop pass.
    void DoExit(int code);
    void Set3DAcceleration(bool on, bool reinit);
    bool Is3DAccelerated() const override;

    // Image services: shared images by file name and variant, duplicates and tinted copies. The
    // image set and the shared table are guarded by the display lock (a lock of the
    // application's own before the display exists).
    // A second caller asking for an image that is being loaded waits for it.
    SharedImageHandle AcquireSharedImage(const std::string& fileName, const std::string& variant,
                                         bool* created) override;
    void PurgeUnusedSharedImages();
    MemoryImage* DuplicateImage(Image* image);
    MemoryImage* DuplicateImage(Image* image, const Rect& source);
    MemoryImage* CreateTintedCopy(Image* image, const Color& color);
    // The driver ran its 3D test and it found no failure (and, recommended, no warning either).
    bool Is3DAccelerationSupported() const;
    bool Is3DAccelerationRecommended() const;
    SoundManager* GetSoundManager() override { return mSoundManager; }
    FontHost* GetFontHost() override { return this; }
    bool HasDisplaySurface(MemoryImage* image) override;
    void WantDisplaySurface(MemoryImage* image) override;
    void LoadResourceList();
    void ReportResourceError(bool exitAfterwards);

    // Main loop pieces.
    void ResetFrameTiming();
    void AccumulateElapsedTime();
    void FlushDeletedWidgets();

    // Window and messages.
    static intptr_t WindowProc(plat::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    bool ProcessDeferredMessages(bool oneOnly);
    int ReinitDisplay();
    void UpdateFocusState();
    void ClearKeyStates();
    void EnableCustomCursors(bool enabled);
    void SetCursor(int cursorNum);
    // Cursors: kinds 0 to 12 (0 arrow, 1 hand, 2 dragging hand, ... 11 and 12 hidden).
    void SelectCursor(int kind);
    // Kinds 0 to 12; null removes the custom image.
    void AssignCursorImage(int kind, Image* image);
    // Starts the thread that keeps the software cursor on the pointer (once).
    void StartCursorThread();

    // Registry (value paths below HKEY_CURRENT_USER\SOFTWARE\<mRegistryKey>).
    bool WriteRegistryValue(const std::string& valuePath, uint32_t type, const void* data, uint32_t size);
    bool WriteRegistryText(const std::string& valuePath, const std::string& text) override;
    bool WriteRegistryNumber(const std::string& valuePath, int32_t value);
    bool WriteRegistryFlag(const std::string& valuePath, bool value);
    bool ReadRegistryValue(uint32_t rootKey, const std::string& valuePath, uint32_t& type, void* buffer,
                           uint32_t& size);
    bool ReadRegistryValue(const std::string& valuePath, uint32_t& type, void* buffer, uint32_t& size);
    bool ReadRegistryText(const std::string& valuePath, std::string& text);
    bool ReadRegistryNumber(const std::string& valuePath, int32_t& value);
    bool ReadRegistryFlag(const std::string& valuePath, bool& value);
    void EraseRegistryValue(const std::string& valuePath);

    // Named user-visible texts with built-in defaults.
    std::string GetTextProperty(const std::string& name, const std::string& defaultText) const;
    void SetTextProperty(const std::string& name, const std::string& text);
    bool HasTextProperty(const std::string& name) const;

    // Loading thread. The destructor waits for it before releasing anything; an application whose
    // RunLoadingThread uses members of its own must wait in its own destructor as well.
    void StartLoadingThread();
    // Starts the loading thread once; it runs RunLoadingThread.
    void LaunchLoadingThread();
    void WaitForLoadingThread();
    bool IsScreensaverMode() const { return mScreensaverMode; }

    // Demo recording and playback: the recorder fills these in; here no demo is ever recorded or
    // played, so they keep the stream empty.
    void BeginDemoRecord();
    bool ReadDemoRecordHeader();
    void ProcessDemo();
    void RecordVideoMode();
    void WriteDemoFile();
    bool ReadDemoFile(std::string& error);
    // Outside values a demo must replay: recording stores them, playback hands back the stored ones.
    void SyncBufferWithDemo(Buffer& buffer);
    void SyncBoolWithDemo(bool& value) override;
    void SyncStringWithDemo(std::string& text) override;
    // Reads a whole file through the archive layer (and the demo stream unless skipDemo); false
    // when the file cannot be read, leaving the buffer as it was.
    bool ReadFileToBuffer(const std::string& path, Buffer& buffer, bool skipDemo = false);

    // Recording: the record of one queued message, made before the message is handled.
    void RecordDemoMessage(const plat::Message& m);
    // Recording: the pointer entered (true) or left the client area.
    void RecordDemoMouseInside(bool inside);
    // Playback: the video-mode record that follows the creation of the main window.
    void ReadInitialDemoVideoMode();
    // Playback controls: a queued message while playing (characters steer playback, key presses go
    // to the debug keys), and one playback character.
    void HandleDemoControlMessage(const plat::Message& m);
    void HandleDemoPlaybackChar(int c);
    // Playback: runs updates back to back towards the jump target; true when it ended the pass.
    bool RunDemoFastForward();
    // Playback positions count back from the end: the update t ms before the end, and the time
    // left after an update as HH:MM:SS.
    int32_t DemoUpdateBeforeEnd(int64_t ms) const;
    std::string DemoTimeLeftText(int32_t update) const;
    // The markers still ahead, as the "Marker List" shows them (text, update).
    std::vector<std::pair<std::string, int32_t>> DemoMarkersAhead() const;
    // "Jump To Time": the typed time ([[h:]m:]s) before the end becomes the jump target.
    void JumpToDemoTime(const std::string& typed);
    // The "Marker List" and "Jump To Time" dialogs; each answers its dialog result.
    virtual int ShowMarkerListDialog();
    virtual int ShowJumpToTimeDialog();

    // Places text on the clipboard (not while a demo plays).
    void CopyToClipboard(const std::string& text);

    // Diagnostics: a PNG of the screen, the report of every image, the video statistics.
    void TakeScreenshot();
    void DumpImages();
    void ShowVideoStats();
    // What the two debug overlays show now: frames per second or the mouse position, and the
    // playing time left of a demo.
    std::string mOverlayTexts[2];

    // DisplayHost: what the display driver reads of and reports to the application.
    DisplayOptions GetDisplayOptions() override;
    void SetScreenBounds(const TRect<int>& bounds) override;
    void SetVSyncBroken() override;
    bool IsMinimized() override;
    bool IsPlayingDemo() override;
    plat::RegistryStore* GetRegistry() override;

    // ImageHost: the live software images and their textures.
    void RegisterMemoryImage(MemoryImage* image) override;
    void UnregisterMemoryImage(MemoryImage* image) override;
    void RemoveImageTextures(MemoryImage* image) override;
    const NativeDisplay* GetNativeDisplay() override;
    bool IsDrawingWith3D() override;
    bool CopyTextureBits(MemoryImage* image, uint32_t* bits) override;
    void RequestSharedImagePurge() override;

    // Time sources. Multimedia time and the tick count come from one millisecond clock; tests
    // inject their own clock and sleep.
    uint32_t Now() const { return mClock(); }
    void SleepMs(uint32_t ms) { mSleep(ms); }
    std::function<uint32_t()> mClock;
    std::function<void(uint32_t)> mSleep;
    // Performs the process exit; tests replace it.
    std::function<void(int)> mExitFunction;

    bool IsMainThread() const;

    // --- data ---
    uint32_t mRandSeed = 0;
    std::string mCaptionPrefix;
    std::string mCompanyName;
    std::string mProductName = "Product";
    std::string mTitle = "KivoApp";
    std::string mRegistryKey;
    std::string mProgramFolder;
    int32_t mPreferredX = -1, mPreferredY = -1;
    int32_t mWidth = 640, mHeight = 480;
    int32_t mColorDepth = 16;
    double mMusicVolume = 0.85, mSfxVolume = 0.85;
    double mDemoMusicVolume = 0.0, mDemoSfxVolume = 0.0;
    bool mNoSound = false;
    bool mWantFMod = false;
    bool mCmdLineParsed = false;
    std::unique_ptr<plat::SingleInstance> mMutex;
    bool mOnlyOneInstance = true;
    uint32_t mNotifyMessage = 0;
    WidgetManager* mWidgetManager = nullptr;
    std::map<int, Dialog*> mDialogMap;
    std::list<Dialog*> mDialogList;
    std::thread::id mMainThreadId;
    // The same thread as the system numbers it (crash reports name threads this way).
    uint64_t mMainThreadSystemId = 0;
    bool mCrashed = false;
    std::atomic<bool> mShutdown{false};
    bool mExitToTop = false;
    bool mIsWindowed = true;
    bool mIsPhysWindowed = true;
    bool mForceFullscreen = false;
    bool mFullScreenFailed = false;
    bool mInitialized = false;
    uint32_t mTimeLoaded = 0;
    plat::Window* mMainWindow = nullptr;
    plat::Window* mInvisibleWindow = nullptr;
    bool mScreensaverMode = false;
    std::list<plat::Message> mDeferredMessages;
    bool mSystemPopupShowing = false;
    bool mFullScreenPageFlip = true;
    DDInterface* mDisplay = nullptr;
    bool mVideoMemoryDrawSurface = false;
    MusicInterface* mMusicInterface = nullptr;
    bool mSettingsLoaded = false;
    bool mPreviousRunClean = true;
    std::string mProductVersion;
    Image* mCursorImages[13] = {};
    bool mOpeningUrl = false;
    std::string mOpeningUrlText;
    uint32_t mOpeningUrlTime = 0;
    bool mShutdownAfterUrl = false;
    // Hands a web address to the desktop; tests replace it.
    std::function<bool(const std::string&)> mUrlLauncher;
    uint32_t mLastTimerTick = 0, mTimerStreakStart = 0;
    int32_t mMuteCount = 0, mAutoMuteCount = 0;
    bool mFastForwardMuted = false;
    bool mMuteOnLostFocus = true;
    std::set<MemoryImage*> mMemoryImageSet;
    std::map<std::pair<std::string, std::string>, SharedImageEntry> mSharedImages;
    std::atomic<bool> mCleanSharedImages{false};

    // Frame timing.
    int32_t mUpdatesSinceDraw = 0;
    int32_t mFrameTime = 10;
    bool mDrawing = false;
    bool mLastDrawSkipped = false;
    bool mHasPendingDraw = true;
    double mUpdateAccumulator = 0.0;
    double mPendingTime = 0.0;
    uint32_t mLastTimeCheck = 0;
    uint32_t mLastModeChangeTime = 0;
    uint32_t mLastUserInputTime = 0;
    int32_t mSleepCount = 0;
    std::atomic<int32_t> mDrawCount{0};
    int32_t mUpdateCount = 0;
    int32_t mLoopState = 0;
    int32_t mPumpDepth = 0;
    double mUpdateMultiplier = 1.0;
    bool mPaused = false;
    uint32_t mLastPresentTime = 0;
    std::atomic<uint32_t> mNextDrawTime{0};
    int32_t mSingleStepMode = 0;

    int32_t mCursorNum = 0;
    // Replaces the system shape of every kind while set (not owned).
    plat::Cursor* mOverrideCursor = nullptr;
    // The pointer in client coordinates as the main thread last saw it, for the cursor thread.
    std::atomic<int32_t> mPointerX{0}, mPointerY{0};
    SoundManager* mSoundManager = nullptr;
    std::list<std::pair<int32_t, Widget*>> mSafeDeleteList;
    bool mMouseIn = false;
    bool mRunning = false;
    bool mActive = true;
    bool mMinimized = false;
    bool mSizeMinimized = false;
    bool mIsDisabled = false;
    bool mHasFocus = true;
    int32_t mDrawTime = 0;
    int32_t mPresentCount = 0;
    int32_t mChangedUpdateCount = 0;
    int32_t mScreenBltTime = 0;
    bool mShowFPS = false;
    int32_t mShowFPSMode = 0;
    bool mAutoStartLoadingThread = true;
    std::atomic<bool> mLoadingThreadStarted{false};
    std::atomic<bool> mLoadingThreadCompleted{false};
    bool mLoaded = false;
    std::atomic<bool> mYieldToLoadingThread{false};
    std::atomic<int32_t> mNumLoadingThreadTasks{0};
    std::atomic<int32_t> mCompletedLoadingThreadTasks{0};
    std::atomic<bool> mShutdownPending{false};
    std::atomic<bool> mCursorThreadRunning{false};
    bool mSysCursor = true;
    bool mCustomCursorsEnabled = false;
    bool mForcePresent = false;
    bool mRecordingDemo = false;
    bool mPlayingDemo = false;
    bool mCloseRequested = false;
    std::string mDemoPrefix = "kivoapp";
    std::string mDemoFileName;
    Buffer mDemoBuffer;
    bool mDemoRecordHandled = true;
    bool mDemoRecordShort = false;
    int32_t mDemoRecordCode = 0;
    int32_t mDemoNextEventUpdate = 0;
    int32_t mDemoMouseX = 0, mDemoMouseY = 0;
    int32_t mDemoTotalUpdates = 0;
    std::vector<std::pair<std::string, int32_t>> mDemoMarkers;
    bool mDemoLoadingComplete = false;
    int32_t mDemoJumpTarget = 0;
    bool mDemoToNextMarker = false;
    bool mDemoDrawOnce = false;
    bool mFastForwardClockStarted = false;
    bool mDemoControlDialogOpen = false;
    uint32_t mLastFastForwardDraw = 0;
    // The process command line; built from mCommandLineArgs when empty.
    std::string mCommandLine;
    bool mDebugKeysEnabled = false;
    bool mCtrlDown = false, mAltDown = false;
    // Shift as the window saw it (the debug keys ask for it while a demo plays).
    bool mShiftDown = false;
    int32_t mSyncRefreshRate = 100;
    bool mVSyncUpdates = false;
    bool mVSyncBroken = false;
    int32_t mVSyncBrokenCount = 0;
    uint32_t mVSyncBrokenTestStartTick = 0;
    int32_t mVSyncBrokenTestUpdates = 0;
    bool mWaitForVSync = false;
    bool mSoftVSyncWait = true;
    bool m3DSettingChanged = false;
    bool mAuto3D = false;
    bool mTest3D = false;
    int32_t mMinVidMemory = 6, mRecVidMemory = 14;
    bool mWideDrawBuffer = false;
    TRect<int> mScreenBounds;
    bool mUseHackAspect = false;
    AspectRatio mHackAspect{4, 3};
    std::map<std::string, std::string> mTextProperties;
    ResourceManager* mResourceManager = nullptr;
    std::vector<std::string> mCommandLineArgs;

protected:
    // The registry key path of a value path, and the value's name; false when no key is set.
    bool RegistryKeyPath(const std::string& valuePath, std::string& keyPath, std::string& valueName) const;
    // The window procedure's body for a window of this application.
    intptr_t HandleWindowMessage(plat::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // The default processing of a message the procedure does not take itself.
    intptr_t DefaultWindowMessage(plat::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
    void HandleDeferredMessage(const plat::Message& m);
    // Playback: takes the pending record (reading its header when none is pending) and consumes it.
    void TakeDemoRecord();
    // Starts a long-form demo record of the given code.
    void WriteDemoRecordCode(int code);
    // Reads count bytes of the demo stream, never more than it holds.
    void ReadDemoBytes(int32_t count, Buffer& into);
    // Playback: whether the stream lets the next update run (and takes over from the loading thread
    // once the stream says loading completed).
    bool DemoAllowsUpdate();
    // A window size message (live or replayed): minimising mutes, restoring redraws everything.
    void ApplyMinimizedState(bool minimized);
    // The application became active or inactive (mActive already set, live or replayed).
    void ApplyActivationState();
    // Shows a playback dialog modally over the paused playback; answers its result.
    int RunDemoControlDialog(Dialog* dialog);
    void HandleTimerMessage();
    void HandleMouseMessage(plat::Window* window, uint32_t message, intptr_t lParam);
    void CompleteLoading();
    // The fatal "Failed to initialize DirectDraw" box for a display result, then exit 1.
    void FailDisplayInit(int result);
    // Lets the widget tree draw into the display's (new) frame image and redraw all of it.
    void AttachFrameImage();
    // Fatal errors and exits that other threads hand to the main thread.
    void HandOffPendingFatal();
    // The step time in milliseconds, with a refresh rate of 0 or less counted as 100.
    double StepTime() const;
    double UpdatesPerStep() const;

    std::unique_ptr<plat::RegistryStore> mRegistry;
    std::unique_ptr<plat::Window> mMainWindowOwner;
    std::unique_ptr<plat::Window> mInvisibleWindowOwner;
    std::thread mLoadingThread;
    bool mDisplayLost = false;
    uint32_t mLastReinitAttempt = 0;
    uint32_t mLastScreensaverCheck = 0;
    CriticalLock mPendingLock;
    // Guards the live image set when no display exists to lend its lock.
    CriticalLock mImageSetLock;
    std::string mPendingFatalText;
    std::atomic<int> mPendingExitCode{-1};

    // Image services.
    CriticalLock& ImageLock();
    // The system shape of a cursor kind; null for the hidden kinds.
    plat::Cursor* SystemCursorFor(int kind);
    std::shared_ptr<AppCursors> mCursors;
    // Deletes every shared image whatever its count (they may be display images: before the display goes).
    void DeleteSharedImages();
    // Deletes the shared images and lets the live images go on without the application.
    void ReleaseImageServices();
    // A new, empty image of the display's kind.
    MemoryImage* NewDisplayImage();
    std::set<const SharedImageEntry*> mSharedImagesLoading;
    std::mutex mSharedLoadMutex;
    std::condition_variable mSharedLoadDone;
    bool mScreensaverLogStarted = false;

    // Debug overlays, drawn into the frame while mShowFPS is set; the images are made on first use.
    void DrawFPSOverlay();
    void DrawMouseOverlay(int x, int y);
    void DrawDemoOverlay();
    void RedrawOverlay(int which, const std::string& text);
    // Puts the overlays into the bottom right corner of the frame about to be presented.
    void DrawOverlaysIntoFrame();
    void DeleteOverlays();
    Font* mOverlayFont = nullptr;
    MemoryImage* mOverlayImages[2] = {};
    int32_t mFPSFrameCount = 0;
    uint32_t mFPSClockStart = 0;
    // Asks the frames-per-second overlay to start counting afresh (it shows 0 until then).
    bool mFPSClockReset = true;
    uint32_t mDemoOverlayTick = 0;
    std::unique_ptr<HTTPDemoLink> mHTTPDemoLink;
};

} // namespace Kivo
