// The main loop of the application: message pumping, fixed-step updates, paced drawing and
// presenting.
#include "engine/app/KivoAppBase.h"

#include "engine/app/DemoSession.h"
#include "engine/core/Paths.h"
#include "engine/core/Text.h"
#include "engine/app/MainWindow.h"
#include "engine/app/SystemScreensaver.h"
#include "engine/display/D3DInterface.h"
#include "engine/display/DDInterface.h"
#include "engine/sound/MusicInterface.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/sys/SingleInstance.h"
#include "platform/window/Window.h"

#include <algorithm>

namespace Kivo {

namespace {

// The desktop's screensaver is looked at this often while frames are drawn.
constexpr uint32_t kScreensaverCheckMs = 1000;
// A lost display is re-initialised at most this often while the application is inactive.
constexpr uint32_t kDisplayRetryMs = 1000;
// A picture that stayed the same for this many frames in a row is drawn again only once per
// kStillFrameEvery updates, until input comes or a frame shows a change.
constexpr int32_t kStillFramesBeforeSlowing = 30;
constexpr int32_t kStillFrameEvery = 10;

// Raises the pump depth counter for the lifetime of one PumpOnce call and lowers it on every
// return path.
class PumpDepthGuard {
public:
    explicit PumpDepthGuard(int32_t& depth) : mDepth(depth) { ++mDepth; }
    ~PumpDepthGuard() { --mDepth; }

private:
    int32_t& mDepth;
};

} // namespace

// ---------------------------------------------------------------- main loop

double KivoAppBase::StepTime() const
{
    // StepTime and UpdatesPerStep both depend on mVSyncUpdates, so they change as soon as that
    // setting changes.
    return mFrameClock->StepTime(mVSyncUpdates);
}

double KivoAppBase::UpdatesPerStep() const
{
    return mFrameClock->UpdatesPerStep(mVSyncUpdates);
}

// Updates follow the display refresh only when no demo is playing, vsync updates are on, the last
// draw was presented and vsync has not been found broken.
bool KivoAppBase::VSyncPacingNow() const
{
    // The soft wait paces windowed presents by sleeping, so refreshes pace updates in full screen only.
    return !mDemo->IsPlaying() && mVSyncUpdates && !mFrameClock->LastDrawSkipped() && !mFrameClock->IsVSyncBroken() &&
        (!mWindow->IsPhysWindowed() || (mWaitForVSync && !kSoftVSyncWait));
}

// Order matters here. The worker and cursor threads start before the window is shown. After the
// loop ends, the loading thread is waited for before the statistics, BeforeTerminate and saving of
// settings, so the worker no longer runs while the application shuts down.
void KivoAppBase::Run()
{
    if (mShutdown)
        return;
    StartCursorThread();
    if (mAutoStartLoadingThread)
        StartLoadingThread();
    if (GetMainWindow())
        ShowMainWindow(true);
    // The mode-change and last-input times start at the run's start time.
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
    // Skipped when both times are zero, to avoid dividing by zero. For example, 600 draws in 10000
    // ms of drawing and blitting gives 60.
    if (c.DrawTime() + c.ScreenBltTime() > 0)
        DebugTrace("Avg FPS       = %d\r\n", c.DrawCount() * 1000 / (c.DrawTime() + c.ScreenBltTime()));

    BeforeTerminate();
    SaveSettingsToRegistry();
}

void KivoAppBase::RunMainLoop()
{
    while (!mShutdown) {
        // A PumpOnce that returned false because of mExitToTop ends the frame; the flag is cleared
        // here so the next pass runs normally.
        if (mExitToTop)
            mExitToTop = false;
        // What one pass could not keep (a save and quit: the game, the profiles) is told in one box.
        NotSavedGathering pass(mNotSaved);
        RunOneFrame();
    }
}

// Keeps pumping until a pass changes the update count or PumpOnce returns false. Message passes,
// draws and sleeps alone do not end a frame.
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

// Runs one pass of the loop state machine. Done goes back to PumpMessages. Pumping drains the
// message queue, and the state moves on to MayUpdate once no deferred messages remain. The
// single-step modes run next, and every other state goes to ProcessFrame. updated becomes true
// only when that pass raised the update count.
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
        // A notification from another instance reaches the main window as mNotifyMessage.
        if (mMutex && GetMainWindow() && mMutex->PollNotified())
            WindowProc(GetMainWindow(), mNotifyMessage, 0, 0);
        ProcessDemo();
        if (mDisplay)
            mDisplay->PresentPending(); // the software cursor moved between frames
        // While deferred messages are still being processed, the state stays PumpMessages, so the
        // next pass pumps again before any update.
        if (!ProcessDeferredMessages(true))
            clock.SetState(LoopState::MayUpdate);
        return true;
    }
    // Mode 2 only waits one frame time per pass. Mode 1 runs exactly one update, interpolation and
    // draw, then drops to mode 2.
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

// Adds one step's share of updates and runs each whole update owed. The run stops early when
// StepUpdate refuses (screensaver or demo). Interpolation follows once for the step.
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

// Returns false only when allowSleep is false and this pass would have slept; the state has then
// already been set. Fatal errors and a shutdown asked for from another thread are handled first.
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

    // A stopped clock sleeps at least 1 ms, even when the frame time is 0.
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
    // With refresh pacing, elapsed time is added after the present in DrawChangedAreas instead.
    if (!vsyncPacing)
        AccumulateElapsedTime();

    // Every state other than MayUpdate or CatchUp goes straight to drawing or sleeping.
    bool drawOrSleep = clock.State() != LoopState::MayUpdate && clock.State() != LoopState::CatchUp;
    if (clock.State() == LoopState::MayUpdate) {
        if (clock.DrawIsDue(step, vsyncPacing, mLoaded)) {
            drawOrSleep = true;
        } else {
            if (!mDemo->IsPlaying())
                clock.CheckVSyncPacing(t);
            // The pending draw is set even when the update was refused, so the screen is still
            // redrawn.
            if (StepUpdate())
                clock.SetState(LoopState::CatchUp);
            else
                clock.SetPendingTime(0.0); // a demo holds the updates back: no time is owed meanwhile
            clock.SetPendingDraw(true);
        }
    } else if (clock.State() == LoopState::CatchUp) {
        // Done is set first, so after catching up the next PumpOnce starts with messages.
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
                // The caller gets control back without sleeping.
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

// Runs on the main thread. It stops the yielding to the worker before FinishLoading.
void KivoAppBase::CompleteLoading()
{
    mLoaded = true;
    mYieldToLoadingThread = false;
    FinishLoading();
}

// Returns false when the screensaver or a demo holds updates back. Loading is completed just
// before the first update after the worker finished, so that update already sees mLoaded.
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

// Widgets are not updated while minimized, but music fades and the shared-image purge still run.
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
    // Interpolation between updates runs only when updates follow the refresh.
    if (mVSyncUpdates && !mMinimized)
        mWidgetManager->UpdateWidgetsInterpolated(fraction);
}

// Returns true only when a frame was presented. Every other path clears the pending draw and marks
// the draw skipped, and VSyncPacingNow then falls back to time pacing.
bool KivoAppBase::DrawChangedAreas()
{
    FrameClock& clock = *mFrameClock;
    if (mDisplayLost) {
        // With the display lost, PresentFrame is still called, because it is what tries to
        // re-initialise the display.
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
    // The unsigned difference stays correct when the tick count wraps around.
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
    // While mDrawing is set, a PresentFrame called during widget drawing returns at once.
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
    // The draw time covers widget drawing only, not the overlays or the present.
    clock.AddDrawTime(int32_t(Now() - now));
    if (mShowFPS)
        DrawOverlaysIntoFrame();

    if (mWaitForVSync && mWindow->IsPhysWindowed() && kSoftVSyncWait && mDisplay)
        clock.WaitForRefresh(mDisplay->mMillisecondsPerRefresh);
    clock.SetLastPresentTime(Now());
    PresentFrame(nullptr);
    // Under refresh pacing, this is where elapsed time is added.
    AccumulateElapsedTime();
    clock.SetScreenBltTime(int32_t(Now() - clock.LastPresentTime()));

    clock.ScheduleNextDraw(mLoadingThreadStarted && !mLoadingThreadCompleted, now);
    clock.SetPendingDraw(false);
    clock.SetForcePresent(false);
    return true;
}

// A successful present ends any lost state. A failed one marks the display lost and may try
// ReinitDisplay. That happens at once while active, or at most every kDisplayRetryMs for an
// inactive physical window. Nothing is tried while minimized.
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
    // Example: inactive, windowed, and the last attempt 500 ms ago, so there is no retry yet.
    bool mayRetry = mActive || (uint32_t(tick - mLastReinitAttempt) > kDisplayRetryMs && mWindow->IsPhysWindowed());
    plat::Window* main = GetMainWindow();
    if (!mayRetry || !main || main->IsMinimized() || mMinimized) {
        mFrameClock->CountPresent();
        return;
    }
    mLastReinitAttempt = tick;
    // Cleared before re-initialising; AttachFrameImage runs again only after a successful
    // ReinitDisplay.
    mWidgetManager->screenImage = nullptr;
    if (mWindow->TooLargeForWindow(mWidth, mHeight)) {
        if (mWindow->FullScreenFailed()) {
            ShowErrorPopup(GetTextProperty("PLEASE_SET_COLOR_DEPTH", "Please set your desktop color depth to 16 bit."));
            Shutdown();
        } else {
            mWindow->SetForceFullscreen(true);
            SwitchScreenMode(false);
        }
        return;
    }
    int r = ReinitDisplay();
    // A bad colour depth in a window switches to full screen only while the application is active.
    if (r == DDInterface::RESULT_INVALID_COLORDEPTH && mWindow->IsWindowed()) {
        if (mActive) {
            SwitchScreenMode(false);
            mWindow->SetForceFullscreen(true);
        }
        return;
    }
    if (r == DDInterface::RESULT_3D_FAIL) {
        Set3DAcceleration(false, true);
        return;
    }
    // Any other error leaves the display lost, and a later present tries again.
    if (r != 0)
        return;
    AttachFrameImage();
    mLastModeChangeTime = Now();
    mFrameClock->CountPresent();
}

} // namespace Kivo
