// The main window and the display in it: creating them, switching the screen mode and
// re-initialising the display.
#include "engine/app/KivoAppBase.h"

#include "engine/app/DemoSession.h"
#include "engine/app/MainWindow.h"
#include "engine/app/VolumeControl.h"
#include "engine/display/D3DTester.h"
#include "engine/display/DDImage.h"
#include "engine/display/DDInterface.h"
#include "engine/sound/SoundManager.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/window/Window.h"

namespace Kivo {

namespace {

// The window timer's id; it ticks once per update length.
constexpr uint32_t kUpdateTimerId = 100;

} // namespace

// ---------------------------------------------------------------- windows and modes

void KivoAppBase::CreateMainWindow()
{
    // When a window already exists, the widgets' screen image is cleared before it is recreated.
    if (GetMainWindow())
        mWidgetManager->screenImage = nullptr;
    std::string error;
    // A playing demo always gets a window. A failure shows a popup and exits with code 1.
    if (!mWindow->Create(mTitle, mWidth, mHeight, mDemo->IsPlaying() || mWindow->IsWindowed(), this, &error)) {
        ShowErrorPopup(GetTextProperty("FAILED_INIT_DIRECTDRAW", "Failed to initialize DirectDraw: ") + error);
        DoExit(1);
        return;
    }
    // The display object is made once and kept across screen-mode switches.
    CreateDisplayOnce();
    if (!StartDisplayInWindow())
        return;
    TakeFocusOfNewWindow();
    AttachFrameImage();
    // The window timer ticks once per frame time.
    GetMainWindow()->SetTimer(kUpdateTimerId, uint32_t(mFrameClock->FrameTime()));
}

// A stored "Is3D" value turns off automatic 3D, turns on the 3D test, and sets the display's 3D
// choice.
void KivoAppBase::CreateDisplayOnce()
{
    if (mDisplay)
        return;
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

// Returns true when the display started, or when a full-screen failure fell back to windowed mode.
// Returns false when another path (error, exit or 3D fallback) took over.
bool KivoAppBase::StartDisplayInWindow()
{
    const bool testedBefore = mDisplay->mD3DTester != nullptr;
    int r = ReinitDisplay();
    // A verdict the test had to find afresh replaces the user's stored choice.
    if (!testedBefore && mDisplay->mD3DTester && mDisplay->mD3DTester->mIsNewResult)
        EraseRegistryValue("Is3D");
    if (mWindow->IsWindowed() && r == DDInterface::RESULT_INVALID_COLORDEPTH) {
        if (mWindow->FullScreenFailed()) {
            ShowErrorPopup(GetTextProperty("PLEASE_SET_COLOR_DEPTH", "Please set your desktop color depth to 16 bit."));
            DoExit(1);
        } else {
            mWindow->SetForceFullscreen(true);
            SwitchScreenMode(false);
        }
        return false;
    }
    // A full-screen mode that could not be taken is marked failed, and the window is rebuilt
    // windowed.
    if (!mWindow->IsWindowed() &&
        (r == DDInterface::RESULT_EXCLUSIVE_FAIL || r == DDInterface::RESULT_DISPCHANGE_FAIL)) {
        mWindow->SetFullScreenFailed(true);
        SwitchScreenMode(true);
        return true;
    }
    // Any failure while 3D is on is retried without 3D.
    if (r == DDInterface::RESULT_3D_FAIL || (r != 0 && Is3DAccelerated())) {
        Set3DAcceleration(false, true);
        return false;
    }
    if (r != 0) {
        FailDisplayInit(r);
        return false;
    }
    return true;
}

// Focus handling runs when the window was minimized or when the active state changed, so
// UpdateFocusState may run twice.
void KivoAppBase::TakeFocusOfNewWindow()
{
    bool wasActive = mActive;
    mActive = GetMainWindow()->HasFocus();
    mSizeMinimized = false;
    if (mMinimized) {
        if (mVolumes->MutesOnFocusLoss())
            PopMute(true);
        mMinimized = false;
        UpdateFocusState();
    }
    if (mActive != wasActive)
        UpdateFocusState();
}

// Native caches are freed before Init so that images rebuild them for the new display. The video
// mode is recorded even on failure, but the bounds and input mapping change only on success.
int KivoAppBase::ReinitDisplay()
{
    BeforeDisplayReinit();
    FreeNativeCachesOfImages();
    int r = mDisplay->Init(GetMainWindow(), mWindow->IsPhysWindowed());
    RecordVideoMode();
    if (r == 0) {
        mScreenBounds = MainWindow::ScreenBounds(mWidth, mHeight, mDisplay->mWidth, mDisplay->mHeight);
        mWidgetManager->SetInputMapping(mScreenBounds, mDisplay->mPresentationRect);
        AfterDisplayReinit();
    }
    return r;
}

void KivoAppBase::ShowMainWindow(bool activate)
{
    // A refused full-screen show falls back to windowed mode.
    if (mWindow->ShowAndCheckRefused(activate))
        SwitchScreenMode(true);
}

// Forced full screen overrides the request. The same mode without force only changes 3D. Otherwise
// the window is recreated, and the main window is checked again after each step because each can
// fail.
void KivoAppBase::SwitchScreenMode(bool windowed, bool want3D, bool force)
{
    if (mWindow->IsFullscreenForced())
        windowed = false;
    if (windowed == mWindow->IsWindowed() && !force) {
        Set3DAcceleration(want3D, true);
        return;
    }
    Set3DAcceleration(want3D, false);
    mWindow->SetWindowed(windowed);
    CreateMainWindow();
    if (!GetMainWindow())
        return;
    ShowMainWindow(!mOpeningUrl);
    if (!GetMainWindow())
        return;
    if (mSoundManager)
        mSoundManager->AttachToWindow(GetMainWindow(), mWindow->IsWindowed());
    mLastModeChangeTime = Now();
}

void KivoAppBase::SwitchScreenMode(bool windowed)
{
    SwitchScreenMode(windowed, Is3DAccelerated(), false);
}

// Forces the current mode to be rebuilt.
void KivoAppBase::SwitchScreenMode()
{
    SwitchScreenMode(mWindow->IsWindowed(), Is3DAccelerated(), true);
}

// Does nothing when the setting is unchanged. Otherwise the display's new screen image is handed
// to the widgets and everything is redrawn.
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
    // Only a zero first argument activates the window.
    if (first == 0)
        mWindow->Activate();
}

intptr_t KivoAppBase::WindowProc(plat::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // The window's user data leads to the application. A window without it goes to the default
    // handler.
    KivoAppBase* app = window ? static_cast<KivoAppBase*>(window->GetUserData()) : nullptr;
    if (!app)
        return plat::DefWindowProc(window, message, wParam, lParam);
    return app->mMessages->WindowMessage(window, message, wParam, lParam);
}

plat::Window* KivoAppBase::GetMainWindow() const
{
    return mWindow ? mWindow->Get() : nullptr;
}

bool KivoAppBase::IsWindowed() const
{
    return mWindow->IsWindowed();
}

void KivoAppBase::SetWindowed(bool windowed)
{
    mWindow->SetWindowed(windowed);
}

bool KivoAppBase::IsFullscreenForced() const
{
    return mWindow->IsFullscreenForced();
}

void KivoAppBase::SetForceFullscreen(bool force)
{
    mWindow->SetForceFullscreen(force);
}

bool KivoAppBase::FullScreenFailed() const
{
    return mWindow->FullScreenFailed();
}

void KivoAppBase::SetFullScreenFailed(bool failed)
{
    mWindow->SetFullScreenFailed(failed);
}

} // namespace Kivo
