/*
 * WindowMessage answers at once the messages that need a reply from the window procedure. It
 * updates the modifier keys and immediate debug keys, then queues input, focus, size, move, timer
 * and close messages through Defer. ProcessQueued drains that queue from the main loop, recording
 * messages for a demo or passing them to its playback. HandleQueued hands each message to the
 * widget manager, the screen-mode switch, the main window's place, or the timer and mouse
 * handlers. Both sides read and write their state on the application object mApp.
 */
#include "engine/app/MessageRouter.h"

#include "engine/app/DemoSession.h"
#include "engine/app/KivoAppBase.h"
#include "engine/core/Paths.h"
#include "engine/core/Text.h"
#include "engine/app/MainWindow.h"
#include "engine/app/ScreensaverFilter.h"
#include "engine/display/DDInterface.h"
#include "engine/widgets/MouseClick.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/window/Window.h"

namespace Kivo {

namespace {
// Timer ticks this far apart or more break a streak of steady ticks (the loop was held up).
constexpr uint32_t kTimerStreakGapMs = 500;
// Opening a web page: only after the ticks have run steadily this long is its outcome judged:
// the browser took the focus within the first wait (opened), or it never did (failed).
constexpr uint32_t kUrlSteadyMs = 5000;
constexpr uint32_t kUrlOpenedAfterMs = 8000;
constexpr uint32_t kUrlFailedAfterMs = 12000;
} // namespace

bool MessageQueue::IsQueued(uint32_t m)
{
    using namespace plat;
    switch (m) {
    case WM_MOVE:
    case WM_SIZE:
    case WM_CLOSE:
    case WM_SYSCOLORCHANGE:
    case WM_DISPLAYCHANGE:
    case WM_ACTIVATEAPP:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_TIMER:
    case WM_MOUSEWHEEL: return true;
    // This range covers moves and every button press, release and double click.
    default: return m >= WM_MOUSEMOVE && m <= WM_MBUTTONUP;
    }
}

bool MessageQueue::Defer(const plat::Message& m)
{
    using namespace plat;
    // WM_NULL stands for an empty queue, so the first message never counts as following a tick or
    // a close.
    const uint32_t last = mQueue.empty() ? WM_NULL : mQueue.back().message;
    if (m.message == WM_TIMER && last == WM_TIMER)
        return false;
    // A message that comes behind a close is dropped, but true is still returned, so the procedure
    // treats it as taken.
    bool append = last != WM_CLOSE;
    if (m.message == WM_SYSCOLORCHANGE || m.message == WM_DISPLAYCHANGE) {
        for (const Message& q : mQueue)
            if (q.message == WM_SYSCOLORCHANGE || q.message == WM_DISPLAYCHANGE)
                append = false;
    }
    if (append)
        mQueue.push_back(m);
    return true;
}

bool MessageQueue::TakeNext(plat::Message& m)
{
    if (mQueue.empty())
        return false;
    m = mQueue.front();
    mQueue.pop_front();
    return true;
}

intptr_t MessageRouter::DefaultHandling(plat::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // The application's notify message, sent to the main window and only when it is nonzero,
    // activates the window instead of reaching the default handling.
    if (message == mApp.mNotifyMessage && mApp.mNotifyMessage != 0 && window == mApp.GetMainWindow()) {
        mApp.ActivateMainWindow(wParam, lParam);
        return 0;
    }
    return plat::DefWindowProc(window, message, wParam, lParam);
}

intptr_t MessageRouter::WindowMessage(plat::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    using namespace plat;
    intptr_t filtered = 0;
    // In screensaver mode the filter can answer a message outright with its own result.
    if (mApp.mScreensaverMode && ScreensaverFilterMessage(window, message, wParam, lParam, filtered))
        return filtered;
    switch (message) {
    case WM_DESTROY:
        DebugTrace("DESTROYED HWND: %u\r\n", window->Id());
        return DefaultHandling(window, message, wParam, lParam);
    case WM_ENABLE: mApp.mIsDisabled = wParam == 0; return DefaultHandling(window, message, wParam, lParam);
    case WM_PAINT:
        // Before initialisation or after a crash, the system paints; while running, the current
        // frame is presented.
        if (!mApp.mInitialized || mApp.mCrashed)
            return DefaultHandling(window, message, wParam, lParam);
        if (mApp.mRunning)
            mApp.PresentFrame(nullptr);
        return 0;
    // Returning 1 marks the background as erased, so nothing is painted before the frame.
    case WM_ERASEBKGND: return 1;
    case WM_QUERYOPEN: return mApp.CanRestoreWindow() ? DefaultHandling(window, message, wParam, lParam) : 0;
    case WM_ENDSESSION: mApp.Shutdown(); return DefaultHandling(window, message, wParam, lParam);
    case WM_SETCURSOR:
        if (!mApp.mCrashed)
            mApp.RefreshCursor();
        return 1;
    case WM_NCLBUTTONDOWN: {
        intptr_t r = DefaultHandling(window, message, wParam, lParam);
        // Frame timing restarts after the default handling returns, so the time spent inside it
        // does not count against the next frame.
        mApp.ResetFrameTiming();
        return r;
    }
    case WM_SYSCHAR: return mApp.ConsumesAltKey(int(wParam)) ? 0 : DefaultHandling(window, message, wParam, lParam);
    case WM_SYSCOMMAND: {
        // The low four bits of a system command are masked off before it is compared with SC_
        // values.
        uint32_t cmd = uint32_t(wParam) & 0xFFF0;
        if (cmd == SC_MONITORPOWER)
            return mApp.mLoaded ? DefaultHandling(window, message, wParam, lParam) : 0;
        if (cmd == SC_SCREENSAVE)
            return mApp.mLoaded && mApp.mWindow->IsPhysWindowed() ? DefaultHandling(window, message, wParam, lParam)
                                                                  : 0;
        return DefaultHandling(window, message, wParam, lParam);
    }
    case WM_ACTIVATEAPP:
        // While a demo plays, live activation does not change mActive; the message still goes on
        // to the queue below.
        if (!mApp.mDemo->IsPlaying() && window == mApp.GetMainWindow())
            mApp.mActive = wParam != 0;
        break;
    default: break;
    }
    if (!MessageRouter::IsQueued(message))
        return DefaultHandling(window, message, wParam, lParam);
    // While a system popup shows, nothing is queued.
    if (mApp.mSystemPopupShowing)
        return DefaultHandling(window, message, wParam, lParam);

    const bool keyDown = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    if (keyDown || message == WM_KEYUP || message == WM_SYSKEYUP) {
        // The modifier keys are tracked here, before queueing, so immediate debug keys see the
        // current Ctrl and Alt state.
        if (wParam == uintptr_t(VK_CONTROL))
            mApp.mCtrlDown = keyDown;
        else if (wParam == uintptr_t(VK_MENU))
            mApp.mAltDown = keyDown;
        else if (wParam == uintptr_t(VK_SHIFT))
            mApp.mShiftDown = keyDown;
        if (keyDown && mApp.HandleImmediateDebugKey(int(wParam), mApp.mCtrlDown, mApp.mAltDown))
            return 0;
    }

    // Defer refuses only a tick that follows another tick; that tick goes to the default handling.
    if (!Defer(Message{window, message, wParam, lParam}))
        return DefaultHandling(window, message, wParam, lParam);

    switch (message) {
    case WM_SIZE:
        // The minimised flag is set at once, while the queued copy is handled later.
        mApp.mSizeMinimized = wParam == SIZE_MINIMIZED;
        return DefaultHandling(window, message, wParam, lParam);
    // Alt+F4 reaches the default handling; every other system key press is answered as handled.
    case WM_SYSKEYDOWN: return wParam == uintptr_t(VK_F4) ? DefaultHandling(window, message, wParam, lParam) : 0;
    // A close is only queued and reported here; the window is not passed on for destruction.
    case WM_CLOSE: mApp.OnCloseRequested(); return 0;
    default: return DefaultHandling(window, message, wParam, lParam);
    }
}

bool MessageRouter::ProcessQueued(bool oneOnly)
{
    plat::Message m;
    while (TakeNext(m)) {
        // After shutdown, messages are no longer recorded into the demo.
        if (mApp.mDemo->IsRecording() && !mApp.mShutdown)
            mApp.RecordDemoMessage(m);
        if (mApp.mDemo->IsPlaying())
            mApp.HandleDemoControlMessage(m);
        else
            HandleQueued(m);
        // A close on the main or the invisible window shuts the application down after the message
        // has been handled.
        if (m.message == plat::WM_CLOSE && (m.window == mApp.GetMainWindow() || m.window == mApp.mInvisibleWindow)) {
            mApp.mDemo->SetCloseRequested(true);
            mApp.Shutdown();
        }
        if (oneOnly)
            break;
    }
    return !Empty();
}

void MessageRouter::HandleQueued(const plat::Message& m)
{
    using namespace plat;
    // Whatever the user or the system does may change the picture: frames are drawn in full again.
    plat::Window* main = mApp.GetMainWindow();
    // Every message other than a tick resets the count of unchanged presents.
    if (m.message != WM_TIMER && mApp.mDisplay)
        mApp.mDisplay->mUnchangedPresents = 0;
    switch (m.message) {
    case WM_ACTIVATEAPP:
        if (m.window != main || mApp.mCrashed || mApp.mShutdown)
            break;
        mApp.ApplyActivationState();
        break;
    case WM_MOVE:
        if (m.window == main)
            mApp.mWindow->RememberPlace();
        break;
    case WM_SIZE: {
        if (m.window == main)
            mApp.ApplyMinimizedState(m.wParam == SIZE_MINIMIZED);
        // Alt+Enter passes !IsWindowed(), so the argument is the windowed state wanted; maximising
        // asks for full screen.
        if (m.wParam == SIZE_MAXIMIZED)
            mApp.SwitchScreenMode(false);
        break;
    }
    case WM_SYSCOLORCHANGE:
    case WM_DISPLAYCHANGE:
        mApp.mWidgetManager->OnSystemColorsChangedTree();
        mApp.mWidgetManager->InvalidateAll();
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        // Input time is stamped with the last timer tick, not read from the clock.
        mApp.mLastUserInputTime = mApp.mLastTimerTick;
        int key = int(m.wParam);
        if (m.message == WM_SYSKEYDOWN && key == VK_RETURN) {
            // Alt+Enter does nothing when full screen is forced or has failed, and it never
            // reaches the widgets.
            if (!mApp.mWindow->IsFullscreenForced() && !mApp.mWindow->FullScreenFailed()) {
                mApp.SwitchScreenMode(!mApp.mWindow->IsWindowed());
                mApp.ClearKeyStates();
            }
            break;
        }
        // Ctrl+Alt+D toggles the debug keys, and the key still goes on to the debug handler and
        // the widgets.
        if (key == 'D' && mApp.mWidgetManager->keyDown[VK_CONTROL] && mApp.mWidgetManager->keyDown[VK_MENU])
            mApp.mDebugKeysEnabled = !mApp.mDebugKeysEnabled;
        if (mApp.mDebugKeysEnabled && mApp.HandleDebugKey(key))
            break;
        mApp.mWidgetManager->InputKeyDown(key);
        break;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
        mApp.mLastUserInputTime = mApp.mLastTimerTick;
        mApp.mWidgetManager->InputKeyUp(int(m.wParam));
        break;
    case WM_CHAR:
        mApp.mLastUserInputTime = mApp.mLastTimerTick;
        mApp.mWidgetManager->InputChar(char(m.wParam & 0xFF));
        break;
    case WM_TIMER: HandleTimer(); break;
    case WM_MOUSEWHEEL: {
        // The signed high word is divided by WHEEL_DELTA, and the division truncates. 240 gives 2,
        // -120 gives -1, and less than one notch gives 0.
        int delta = int16_t(HiWord(m.wParam)) / WHEEL_DELTA;
        mApp.mWidgetManager->InputMouseWheel(int8_t(delta));
        break;
    }
    default:
        if (m.message >= WM_MOUSEMOVE && m.message <= WM_MBUTTONUP)
            HandleMouse(m.message, m.lParam);
        break;
    }
}

void MessageRouter::HandleTimer()
{
    if (mApp.mCrashed || !mApp.mRunning)
        return;
    uint32_t now = mApp.Now();
    // Unsigned subtraction keeps gaps right across a wrap of the millisecond counter. A gap of 600
    // ms starts a new streak.
    if (uint32_t(now - mApp.mLastTimerTick) > kTimerStreakGapMs)
        mApp.mTimerStreakStart = now;
    mApp.mLastTimerTick = now;

    // Example: a URL is being opened and ticks have run steadily for over 5 s. After 8 s, a window
    // that is no longer active means opened; after 12 s, one still active means failed. In
    // between, an active window waits.
    if (mApp.mOpeningUrl && uint32_t(now - mApp.mTimerStreakStart) > kUrlSteadyMs) {
        if (uint32_t(now - mApp.mOpeningUrlTime) > kUrlOpenedAfterMs && !mApp.mActive)
            mApp.OnUrlOpened();
        else if (uint32_t(now - mApp.mOpeningUrlTime) > kUrlFailedAfterMs && mApp.mActive)
            mApp.OnUrlOpenFailed();
    }

    plat::Window* main = mApp.GetMainWindow();
    if (!main || !mApp.mDisplay)
        return;
    int x = 0, y = 0;
    bool over = main->GetPointer(x, y);
    const TRect<int>& pres = mApp.mDisplay->mPresentationRect;
    // The pointer counts as inside only within the presentation rectangle's size, from the window
    // origin.
    bool inside = over && x >= 0 && y >= 0 && x < pres.mWidth && y < pres.mHeight;
    if (inside != mApp.mMouseIn) {
        mApp.RecordDemoMouseInside(inside);
        if (!inside) {
            // The exit point is mapped to logical coordinates before the widgets get it.
            mApp.mWidgetManager->MapInputPoint(x, y);
            mApp.mWidgetManager->InputMouseExit(x, y);
        }
        mApp.mMouseIn = inside;
        mApp.RefreshCursor();
    }
}

void MessageRouter::HandleMouse(uint32_t message, intptr_t lParam)
{
    using namespace plat;
    if (mApp.mCrashed)
        return;
    int x = XFromLParam(lParam), y = YFromLParam(lParam);
    mApp.mPointerX = x;
    mApp.mPointerY = y;
    mApp.mWidgetManager->MapInputPoint(x, y);
    mApp.mLastUserInputTime = mApp.mLastTimerTick;
    mApp.mWidgetManager->InputMouseMove(x, y);
    // Any mouse message means the pointer is inside, even when no tick has noticed yet.
    if (!mApp.mMouseIn) {
        mApp.RecordDemoMouseInside(true);
        mApp.mMouseIn = true;
        mApp.RefreshCursor();
    }
    auto capture = [this](bool on) {
        if (plat::Window* main = mApp.GetMainWindow())
            main->SetCapture(on);
    };
    // Capture is released only when no physical button other than the one released is still held.
    auto releaseUnlessOthers = [&](uint32_t keep) {
        if ((mApp.mWidgetManager->physicalButtons & ~keep) == 0)
            capture(false);
    };
    auto press = [&](MouseClick click) {
        capture(true);
        mApp.mWidgetManager->InputMouseDown(x, y, int(click));
    };
    auto release = [&](MouseClick click, uint32_t bit) {
        releaseUnlessOthers(bit);
        mApp.mWidgetManager->InputMouseUp(x, y, int(click));
    };
    bool down = false;
    MouseClick click = MouseClick::Left;
    // A message that is not a button press or release stops here, after the move.
    if (!ButtonOfMessage(message, down, click))
        return;
    if (down)
        press(click);
    else
        release(click,
                click == MouseClick::Left        ? kLeftButtonBit
                    : click == MouseClick::Right ? kRightButtonBit
                                                 : kMiddleButtonBit);
}

bool ButtonOfMessage(uint32_t message, bool& press, MouseClick& click)
{
    // Double clicks count as presses, each with its own click kind.
    struct Row {
        uint32_t message;
        bool press;
        MouseClick click;
    };
    static constexpr Row kRows[] = {
        {plat::WM_LBUTTONDOWN, true, MouseClick::Left},         {plat::WM_LBUTTONUP, false, MouseClick::Left},
        {plat::WM_LBUTTONDBLCLK, true, MouseClick::LeftDouble}, {plat::WM_RBUTTONDOWN, true, MouseClick::Right},
        {plat::WM_RBUTTONUP, false, MouseClick::Right},         {plat::WM_RBUTTONDBLCLK, true, MouseClick::RightDouble},
        {plat::WM_MBUTTONDOWN, true, MouseClick::Middle},       {plat::WM_MBUTTONUP, false, MouseClick::Middle},
    };
    for (const Row& row : kRows)
        if (row.message == message) {
            press = row.press;
            click = row.click;
            return true;
        }
    return false;
}

} // namespace Kivo
