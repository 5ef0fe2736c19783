#pragma once
// The engine's application object: one per process. It coordinates the parts it owns for the
// whole run: the main window with its screen modes (MainWindow), the display driver, the widget
// manager, the resource manager, the sound manager and the music interface, and the
// application's own components (the registry values a demo records and replays
// (RecordedSettings), the frame clock, the dispatch of window messages (MessageRouter), the
// dialog stack, the volumes and mutes, the demo session). It runs the start-up sequence and the
// main loop with its fixed-step updates and paced drawing. Almost every operation is virtual so
// that the game can override it; the ones called hooks do nothing here. The components reach
// the application only through what the operations here hand them; the message router, which
// acts for the application on each message, is the one part that sees its state.
#include "engine/app/Buffer.h"
#include "engine/app/FrameClock.h"
#include "engine/core/AspectRatio.h"
#include "engine/core/CriticalLock.h"
#include "engine/app/MessageRouter.h"
#include "engine/app/NotSavedReports.h"
#include "engine/app/StartWords.h"
#include "engine/app/RecordedSettings.h"
#include "engine/display/DisplayHost.h"
#include "engine/graphics/FontHost.h"
#include "engine/graphics/ImageHost.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/SharedImageEntry.h"
#include "engine/graphics/TRect.h"
#include "engine/resources/ResourceHost.h"
#include "engine/widgets/ButtonListener.h"
#include "engine/widgets/CursorKind.h"
#include "engine/widgets/DialogListener.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/RegistryStore.h"
#include "platform/ui/MessageSink.h"
#include "platform/window/Messages.h"

#include <algorithm>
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
class ProcessEndHold;
class Window;
class RegistryStore;
class SingleInstance;
} // namespace plat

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

class AppSettings;
class AppWidgetHost;
class DemoSession;
class MainWindow;
class RecordedSettings;
enum class DemoRecordCode : uint32_t;
class DialogStack;
class KivoAppBase;
class SystemScreensaverWatch;
class VolumeControl;
struct AppCursors;
// The process-wide application pointer.
extern KivoAppBase* gApp;

// The message-box answers and styles the engine passes (Win32 numbers).
enum : int { MB_OK = 0x0, MB_YESNO = 0x4, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, IDYES = 6, IDNO = 7 };

// Besides its two listener interfaces it serves the display driver (DisplayHost), the software
// images (ImageHost), the resource manager (ResourceHost) and the fonts (FontHost) of this process.
class KivoAppBase : public ButtonListener,
                    public DialogListener,
                    public DisplayHost,
                    public ResourceHost,
                    public FontHost,
                    public ImageHost {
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
    // A failure the player should know about: on standard error and in a "Message" box. The text
    // is UTF-8: a path in it is said as it is, the game's own words converted from the code page
    // (plat::CodePageToUtf8).
    void Report(const std::string& text);
    // Tells the player that a store the disk refused was not kept, in the one form for every
    // store: "The WHAT could not be saved to WHERE: REASON. The last save is kept." (see
    // NotSavedReports: once until a write there succeeds, NoteSaved; what one pass of the main
    // loop or the end of the game could not keep in one box).
    void ReportNotSaved(const NotSavedReports::Refusal& refusal);
    void NoteSaved(const std::string& where);
    NotSavedReports& NotSaved() { return mNotSaved; }
    virtual void ShowErrorPopup(const std::u16string& text);
    void ShowErrorPopup(const std::string& text) override;
    // ShowErrorPopup of a text in UTF-8 (one that names a path; see Report).
    void ShowUtf8ErrorPopup(const std::string& text);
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
    MemoryImage* LoadImageFile(const std::string& path, bool commit, std::string* refusal) override;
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
    SoundManager* GetSoundManager() override { return mSoundManager.Get(); }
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
    bool ProcessDeferredMessages(bool oneOnly) { return mMessages->ProcessQueued(oneOnly); }
    int ReinitDisplay();
    // Shows the main window; a full screen the system refused becomes a window, with a line in
    // the log.
    void ShowMainWindow(bool activate);
    void UpdateFocusState();
    void ClearKeyStates();
    void EnableCustomCursors(bool enabled);
    void SetCursor(int cursorNum);
    // Cursors by kind (CursorKind; scripts pass the numbers).
    void SelectCursor(int kind);
    void SelectCursor(CursorKind kind) { SelectCursor(int(kind)); }
    // Null removes the custom image; kinds outside CursorKind are ignored.
    void AssignCursorImage(int kind, Image* image);
    // Starts the thread that keeps the software cursor on the pointer (once).
    void StartCursorThread();

    // Registry values (paths below HKEY_CURRENT_USER\SOFTWARE\<registry key>), recorded and
    // replayed with the demo (see RecordedSettings).
    bool WriteRegistryValue(const std::string& valuePath, uint32_t type, const void* data, uint32_t size)
    {
        return mSettings->WriteValue(valuePath, type, data, size);
    }
    bool WriteRegistryText(const std::string& valuePath, const std::string& text) override
    {
        return mSettings->WriteText(valuePath, text);
    }
    bool WriteRegistryNumber(const std::string& valuePath, int32_t value)
    {
        return mSettings->WriteNumber(valuePath, value);
    }
    bool WriteRegistryFlag(const std::string& valuePath, bool value) { return mSettings->WriteFlag(valuePath, value); }
    bool ReadRegistryValue(uint32_t rootKey, const std::string& valuePath, uint32_t& type, void* buffer, uint32_t& size)
    {
        return mSettings->ReadValue(rootKey, valuePath, type, buffer, size);
    }
    bool ReadRegistryValue(const std::string& valuePath, uint32_t& type, void* buffer, uint32_t& size)
    {
        return mSettings->ReadValue(plat::HKEY_CURRENT_USER, valuePath, type, buffer, size);
    }
    bool ReadRegistryText(const std::string& valuePath, std::string& text)
    {
        return mSettings->ReadText(valuePath, text);
    }
    bool ReadRegistryNumber(const std::string& valuePath, int32_t& value)
    {
        return mSettings->ReadNumber(valuePath, value);
    }
    bool ReadRegistryFlag(const std::string& valuePath, bool& value) { return mSettings->ReadFlag(valuePath, value); }
    void EraseRegistryValue(const std::string& valuePath) { mSettings->Erase(valuePath); }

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

    // Demo recording and playback, through the demo session at the current update: the start of
    // a record (recording), the next record's header (playback; true when it is due now).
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
    // The frame as last drawn, row by row (0xAARRGGBB, the top byte meaningless); false without one.
    bool ReadFrame(std::vector<uint32_t>& pixels, int& width, int& height);
    void DumpImages();
    void ShowVideoStats();
    // What a debug overlay shows now: 0 frames per second or the mouse position, 1 the playing
    // time left of a demo.
    const std::string& OverlayText(int which) const { return mOverlayTexts[which]; }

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

    // Time: multimedia time and the tick count come from the frame clock's one millisecond
    // clock, which tests replace.
    uint32_t Now() const { return mFrameClock->Now(); }
    void SleepMs(uint32_t ms) { mFrameClock->Sleep(ms); }
    FrameClock& Clock() { return *mFrameClock; }
    const FrameClock& Clock() const { return *mFrameClock; }
    // The loading thread has started and not yet finished (it works on the wall clock).
    bool LoadingThreadWorks() const { return mLoadingThreadStarted && !mLoadingThreadCompleted; }
    // The demo being recorded or played (the crash reporter and the HTTP client add to it).
    DemoSession& Demo() { return *mDemo; }

    // Seams: the process exit (tests replace it), the desktop's web-page opener, and the
    // program's arguments (without the program name).
    void SetExitFunction(std::function<void(int)> exit) { mExitFunction = std::move(exit); }
    void SetUrlLauncher(std::function<bool(const std::string&)> launcher) { mUrlLauncher = std::move(launcher); }
    void SetCommandLineArgs(std::vector<std::string> args) { mCommandLineArgs = std::move(args); }

    bool IsMainThread() const;

    // --- what the game sets before Initialize, and the state the game, the framework and the
    // scripts read ---
    const std::string& CompanyName() const { return mCompanyName; }
    void SetCompanyName(const std::string& name) { mCompanyName = name; }
    const std::string& ProductName() const { return mProductName; }
    void SetProductName(const std::string& name) { mProductName = name; }
    const std::string& Title() const { return mTitle; }
    void SetTitle(const std::string& title) { mTitle = title; }
    // The settings key below HKEY_CURRENT_USER\SOFTWARE (read until the settings are first read).
    const std::string& RegistryKey() const { return mRegistryKey; }
    void SetRegistryKey(const std::string& key) { mRegistryKey = key; }
    const std::string& ProductVersion() const { return mProductVersion; }
    void SetProductVersion(const std::string& version) { mProductVersion = version; }
    // The logical screen.
    int32_t Width() const { return mWidth; }
    int32_t Height() const { return mHeight; }
    void SetScreenSize(int32_t width, int32_t height)
    {
        mWidth = width;
        mHeight = height;
    }
    int32_t ColorDepth() const { return mColorDepth; }
    void SetColorDepth(int32_t depth) { mColorDepth = depth; }
    // A second start signals the first and exits.
    void SetOnlyOneInstance(bool only) { mOnlyOneInstance = only; }
    // The screen mode wanted, and what rules one out (the main window's own state).
    bool IsWindowed() const;
    void SetWindowed(bool windowed);
    bool IsFullscreenForced() const;
    void SetForceFullscreen(bool force);
    bool FullScreenFailed() const;
    void SetFullScreenFailed(bool failed);
    // Whether the custom cursor images show; setting the flag alone leaves the cursor as it is
    // until it is next refreshed (EnableCustomCursors refreshes it).
    bool CustomCursorsEnabled() const { return mCustomCursorsEnabled; }
    void SetCustomCursorsEnabled(bool enabled) { mCustomCursorsEnabled = enabled; }
    // Run the 3D test on a first run and switch 3D on when it passes.
    void SetAuto3D(bool on) { mAuto3D = on; }
    // Pace updates by display refreshes.
    bool VSyncUpdates() const { return mVSyncUpdates; }
    void SetVSyncUpdates(bool on) { mVSyncUpdates = on; }
    void SetAutoStartLoadingThread(bool on) { mAutoStartLoadingThread = on; }
    // The loading thread finished its work (set by it, read by the main thread).
    bool LoadingThreadCompleted() const { return mLoadingThreadCompleted; }
    void SetLoadingThreadCompleted(bool done) { mLoadingThreadCompleted = done; }
    // Shutdown under way; RequestShutdown asks for it from any thread (the main loop performs it).
    bool IsShuttingDown() const { return mShutdown; }
    bool IsShutdownRequested() const { return mShutdownPending; }
    void RequestShutdown() { mShutdownPending = true; }
    // Active and not minimised, as last told to the widget tree.
    bool HasFocus() const { return mHasFocus; }
    // Loading progress: the loading thread's total and done tasks.
    void SetLoadingTaskCount(int32_t total) { mNumLoadingThreadTasks = total; }
    void CountCompletedLoadingTask() { ++mCompletedLoadingThreadTasks; }
    bool DebugKeysEnabled() const { return mDebugKeysEnabled; }
    void SetDebugKeysEnabled(bool on) { mDebugKeysEnabled = on; }
    plat::Window* GetMainWindow() const;
    // The subsystems, owned for the whole run. A part set in place of another is handed to the
    // application, which also keeps the one replaced until teardown (a script may still hold it).
    void SetSoundManager(SoundManager* manager) { mSoundManager.Set(manager); }
    MusicInterface* GetMusicInterface() const { return mMusicInterface.Get(); }
    void SetMusicInterface(MusicInterface* music) { mMusicInterface.Set(music); }
    ResourceManager* GetResourceManager() const { return mResourceManager.Get(); }
    void SetResourceManager(ResourceManager* manager) { mResourceManager.Set(manager); }
    WidgetManager* GetWidgetManager() const { return mWidgetManager.Get(); }
    // Replaces the system shape of every cursor kind while set (not owned); the Flash host sets it.
    plat::Cursor* OverrideCursor() const { return mOverrideCursor; }
    void SetOverrideCursor(plat::Cursor* cursor) { mOverrideCursor = cursor; }

private:
    // --- what the accessors above read and set ---
    std::string mCompanyName;
    std::string mProductName = "Product";
    std::string mTitle = "KivoApp";
    std::string mRegistryKey;
    std::string mProductVersion;
    int32_t mWidth = 640, mHeight = 480;
    int32_t mColorDepth = 16;
    bool mOnlyOneInstance = true;
    bool mCustomCursorsEnabled = false;
    bool mAuto3D = false;
    bool mVSyncUpdates = false;
    bool mAutoStartLoadingThread = true;
    std::atomic<bool> mLoadingThreadCompleted{false};
    std::atomic<bool> mShutdownPending{false};
    std::atomic<bool> mShutdown{false};
    bool mHasFocus = true;
    std::atomic<int32_t> mNumLoadingThreadTasks{0};
    std::atomic<int32_t> mCompletedLoadingThreadTasks{0};
    bool mDebugKeysEnabled = false;
    plat::Cursor* mOverrideCursor = nullptr;

protected:
    // Shutdown under way from here on, with nothing more done (a derived application's
    // destructor, before it waits for the loading thread).
    void MarkShuttingDown() { mShutdown = true; }
    // The focus as told to the widget tree, set without telling it.
    void SetHasFocus(bool focus) { mHasFocus = focus; }

    // The steps of Initialize; those answering false ended the start-up.
    void TakeMainThread();
    bool StartVideo();
    void OpenUserDataFolder();
    // The words of the start's boxes, in the game's own words where it has them.
    StartWords Words() const;
    // ShowMessageBox and ShowErrorPopup of a text in either kind.
    int ShowMessageBoxIn(const std::string& text, plat::TextIn textIn, const std::string& caption, unsigned flags);
    void ShowErrorPopupIn(const std::string& text, plat::TextIn textIn);
    void ApplyCommandLineAndFolders();
    // The runtime and data locks of this run (mMutex), made on first use.
    plat::SingleInstance& InstanceLock();
    void ClaimSingleInstance();
    bool SeedRandomAndLoadDemo();
    bool CreateWindows();
    void StartSound();
    // The steps of CreateMainWindow: the display driver (once, with the stored 3D choice), the
    // display in the new window (false: a mode switch or the exit took over), the focus state.
    void CreateDisplayOnce();
    bool StartDisplayInWindow();
    void TakeFocusOfNewWindow();
    // Playback: takes the pending record (reading its header when none is pending) and consumes it.
    void TakeDemoRecord();
    // Recording: starts a long-form record of the given code at the current update.
    void WriteDemoRecordCode(DemoRecordCode code);
    // Playback: whether the stream lets the next update run (and takes over from the loading thread
    // once the stream says loading completed).
    bool DemoAllowsUpdate();
    // A window size message (live or replayed): minimising mutes, restoring redraws everything.
    void ApplyMinimizedState(bool minimized);
    // The application became active or inactive (mActive already set, live or replayed).
    void ApplyActivationState();
    // Shows a playback dialog modally over the paused playback; answers its result.
    int RunDemoControlDialog(Dialog* dialog);
    // The pass of the loop that runs a demo's updates back to back with the step's fractional updates.
    void RunDemoStep();
    void CompleteLoading();
    // The fatal "Failed to initialize DirectDraw" box for a display result, then exit 1.
    void FailDisplayInit(int result);
    // Lets the widget tree draw into the display's (new) frame image and redraw all of it.
    void AttachFrameImage();
    // Fatal errors and exits that other threads hand to the main thread.
    void HandOffPendingFatal();
    // The step time in milliseconds and the updates a step owes, by the frame clock.
    double StepTime() const;
    double UpdatesPerStep() const;
    // Vsync pacing holds for this pass (full screen, vsync-driven updates that have not failed).
    bool VSyncPacingNow() const;
    // At exit: the 3D questions, asked while the display and the settings are still there.
    void AskAbout3DAtExit();

    // Image services.
    CriticalLock& ImageLock();
    // The system shape of a cursor kind; null for the hidden kinds.
    plat::Cursor* SystemCursorFor(int kind);
    // Deletes every shared image whatever its count (they may be display images: before the display goes).
    void DeleteSharedImages();
    // Lets the live images go on without the application, which no longer hosts images, fonts or
    // resources for the process.
    void DetachImageHosts();
    // A new, empty image of the display's kind.
    MemoryImage* NewDisplayImage();

    // Debug overlays, drawn into the frame while mShowFPS is set; the images are made on first use.
    void DrawFPSOverlay();
    void DrawMouseOverlay(int x, int y);
    void DrawDemoOverlay();
    void RedrawOverlay(int which, const std::string& text);
    // Puts the overlays into the bottom right corner of the frame about to be presented.
    void DrawOverlaysIntoFrame();
    void DeleteOverlays();

    // --- the application's own state, for it and the applications derived from it ---
    uint32_t mRandSeed = 0;
    std::string mCaptionPrefix;
    std::string mProgramFolder;
    // Draw passes passed over while the picture stays still.
    int32_t mStillFramesSkipped = 0;
    bool mNoSound = false;
    bool mWantFMod = false;
    bool mCmdLineParsed = false;
    uint32_t mNotifyMessage = 0;
    std::thread::id mMainThreadId;
    // The same thread as the system numbers it (crash reports name threads this way).
    uint64_t mMainThreadSystemId = 0;
    bool mCrashed = false;
    bool mExitToTop = false;
    bool mInitialized = false;
    uint32_t mTimeLoaded = 0;
    plat::Window* mInvisibleWindow = nullptr;
    bool mScreensaverMode = false;
    bool mSystemPopupShowing = false;
    bool mFullScreenPageFlip = true;
    bool mVideoMemoryDrawSurface = false;
    bool mSettingsLoaded = false;
    // The settings that could not be written have been reported (once a run).
    bool mSettingsNotSavedTold = false;
    NotSavedReports mNotSaved{[this](const std::string& text) { Report(text); }};
    bool mPreviousRunClean = true;
    Image* mCursorImages[size_t(CursorKind::Count)] = {};
    bool mOpeningUrl = false;
    std::string mOpeningUrlText;
    uint32_t mOpeningUrlTime = 0;
    bool mShutdownAfterUrl = false;
    std::function<bool(const std::string&)> mUrlLauncher;
    std::function<void(int)> mExitFunction;
    uint32_t mLastTimerTick = 0, mTimerStreakStart = 0;
    std::set<MemoryImage*> mMemoryImageSet;
    std::map<std::pair<std::string, std::string>, SharedImageEntry> mSharedImages;
    std::atomic<bool> mCleanSharedImages{false};
    uint32_t mLastModeChangeTime = 0;
    uint32_t mLastUserInputTime = 0;
    // The widget tree is being drawn: presents wait.
    bool mDrawing = false;
    int32_t mCursorNum = 0;
    // The pointer in client coordinates as the main thread last saw it, for the cursor thread.
    std::atomic<int32_t> mPointerX{0}, mPointerY{0};
    // Widgets waiting for deletion, with the pump depth that queued them.
    std::list<std::pair<int32_t, Widget*>> mSafeDeleteList;
    bool mMouseIn = false;
    bool mRunning = false;
    bool mActive = true;
    bool mMinimized = false;
    bool mSizeMinimized = false;
    bool mIsDisabled = false;
    bool mShowFPS = false;
    int32_t mShowFPSMode = 0;
    std::atomic<bool> mLoadingThreadStarted{false};
    bool mLoaded = false;
    std::atomic<bool> mYieldToLoadingThread{false};
    std::atomic<bool> mCursorThreadRunning{false};
    bool mSysCursor = true;
    // The process command line; built from mCommandLineArgs when empty.
    std::string mCommandLine;
    std::vector<std::string> mCommandLineArgs;
    bool mCtrlDown = false, mAltDown = false;
    // Shift as the window saw it (the debug keys ask for it while a demo plays).
    bool mShiftDown = false;
    bool mWaitForVSync = false;
    // The wait for the refresh is a sleep; nothing changes that.
    static constexpr bool kSoftVSyncWait = true;
    bool m3DSettingChanged = false;
    bool mTest3D = false;
    int32_t mMinVidMemory = 6, mRecVidMemory = 14;
    bool mWideDrawBuffer = false;
    TRect<int> mScreenBounds;
    bool mUseHackAspect = false;
    AspectRatio mHackAspect{4, 3};
    std::map<std::string, std::string> mTextProperties;
    std::string mOverlayTexts[2];
    std::thread mLoadingThread;
    bool mDisplayLost = false;
    uint32_t mLastReinitAttempt = 0;
    uint32_t mLastScreensaverCheck = 0;
    CriticalLock mPendingLock;
    // Guards the live image set when no display exists to lend its lock.
    CriticalLock mImageSetLock;
    std::string mPendingFatalText;
    plat::TextIn mPendingFatalTextIn = plat::TextIn::CodePage;
    std::atomic<int> mPendingExitCode{-1};
    std::shared_ptr<AppCursors> mCursors;
    std::set<const SharedImageEntry*> mSharedImagesLoading;
    std::mutex mSharedLoadMutex;
    std::condition_variable mSharedLoadDone;
    std::string mScreensaverLog; // this run's "ScrError.txt"
    Font* mOverlayFont = nullptr;
    MemoryImage* mOverlayImages[2] = {};
    int32_t mFPSFrameCount = 0;
    uint32_t mFPSClockStart = 0;
    // Asks the frames-per-second overlay to start counting afresh (it shows 0 until then).
    bool mFPSClockReset = true;
    uint32_t mDemoOverlayTick = 0;

    // A step of teardown that runs when its member is destroyed.
    class TeardownStep {
    public:
        explicit TeardownStep(std::function<void()> step) : mStep(std::move(step)) { }
        ~TeardownStep() { mStep(); }
        TeardownStep(const TeardownStep&) = delete;
        TeardownStep& operator=(const TeardownStep&) = delete;

    private:
        std::function<void()> mStep;
    };

    // A subsystem the game, the tests and the scripts may replace: the application owns the
    // part set last and every part it replaced (a script may still hold one) until this member
    // goes; then the current part is cleared before it is deleted, the replaced ones after it.
    template <class T> class OwnedPart {
    public:
        OwnedPart() = default;
        ~OwnedPart()
        {
            std::unique_ptr<T> part(std::exchange(mPart, nullptr));
            part.reset();
            for (T* replaced : mReplaced)
                delete replaced;
        }
        OwnedPart(const OwnedPart&) = delete;
        OwnedPart& operator=(const OwnedPart&) = delete;
        T* Get() const { return mPart; }
        T* operator->() const { return mPart; }
        T& operator*() const { return *mPart; }
        explicit operator bool() const { return mPart != nullptr; }
        void Set(T* part)
        {
            if (part == mPart)
                return;
            // A replaced part set again is the current part once more, owned once.
            mReplaced.erase(std::remove(mReplaced.begin(), mReplaced.end(), part), mReplaced.end());
            if (mPart)
                mReplaced.push_back(mPart);
            mPart = part;
        }

    private:
        T* mPart = nullptr;
        std::vector<T*> mReplaced;
    };

    // --- the owned parts, in construction order: members are destroyed bottom-up, which is the
    // order of teardown. The destructor's body does only what must come before all of them. ---
    std::unique_ptr<plat::SingleInstance> mMutex;
    // The per-user folder held open since the start (released as the application goes).
    std::string mHeldDataFolder;
    // The per-user folder another game holds (its lock was taken): this run keeps nothing there.
    std::string mDataFolderInUse;
    std::unique_ptr<HTTPDemoLink> mHTTPDemoLink;
    std::unique_ptr<FrameClock> mFrameClock;
    std::unique_ptr<VolumeControl> mVolumes;
    std::unique_ptr<DemoSession> mDemo;
    std::unique_ptr<RecordedSettings> mSettings;
    std::unique_ptr<MessageRouter> mMessages;
    std::unique_ptr<SystemScreensaverWatch> mSystemScreensaver;
    // A demo being recorded is still to be written as the application goes: the process waits for it.
    std::unique_ptr<plat::ProcessEndHold> mDemoToWrite;
    // Once everything below is gone: the images left alive stand alone, the application is no
    // longer the process's, and a demo being recorded is written out.
    TeardownStep mAfterSubsystems{[this] { FinishTeardown(); }};
    std::unique_ptr<MainWindow> mWindow;
    OwnedPart<SoundManager> mSoundManager;
    OwnedPart<MusicInterface> mMusicInterface;
    std::unique_ptr<DDInterface> mDisplay;
    // The shared images may be display images, and the overlays are: they go before the display.
    TeardownStep mBeforeDisplay{[this] {
        DeleteOverlays();
        DeleteSharedImages();
    }};
    OwnedPart<ResourceManager> mResourceManager;
    // The widgets reach the application through it; it outlives the widget tree.
    std::unique_ptr<AppWidgetHost> mWidgetHost;
    OwnedPart<WidgetManager> mWidgetManager;
    std::unique_ptr<plat::Window> mInvisibleWindowOwner;
    // Dialogs leave the widget tree before it goes.
    std::unique_ptr<DialogStack> mDialogs;

private:
    void FinishTeardown();
    friend void CheckSystemScreensaver(uint32_t now);
    // The dispatch of window messages is the application's own, kept in a part of its own.
    friend class MessageRouter;
};

} // namespace Kivo
