/*
 * Creates and keeps the application's one platform window, and remembers where a windowed one
 * stood. The remembered place comes in through RestorePreferredPlace when stored values are read
 * and through RememberPlace on each move, and Create uses it, kept on the desktop work area, when
 * it makes a window. Create calls Detach first, so the old window's user data is cleared before
 * that window is destroyed. ShowAndCheckRefused is the step after Create that falls back to a
 * window when the desktop refuses full screen.
 */
#include "engine/app/MainWindow.h"

#include "platform/window/Window.h"

#include <algorithm>
#include <cstdio>

namespace Kivo {

namespace {
// Stored window places beyond this are no screen's: they are brought within it when read.
constexpr int32_t kMaxWindowPlace = 1 << 20;
} // namespace

MainWindow::MainWindow() = default;
MainWindow::~MainWindow() = default;

void MainWindow::SetPreferredPlace(int32_t x, int32_t y)
{
    mPreferredX = x;
    mPreferredY = y;
}

void MainWindow::RestorePreferredPlace(const int32_t* x, const int32_t* y)
{
    // A place far off any screen is brought near one here; the work area decides the rest.
    if (x)
        mPreferredX = std::clamp<int32_t>(*x, -kMaxWindowPlace, kMaxWindowPlace);
    if (y)
        mPreferredY = std::clamp<int32_t>(*y, -kMaxWindowPlace, kMaxWindowPlace);
}

void MainWindow::RememberPlace()
{
    // Only a windowed, visible, unminimised window records its position, so a full-screen or
    // minimised window never overwrites the stored place.
    if (mWindow && mIsPhysWindowed && mWindow->IsVisible() && !mWindow->IsMinimized())
        mWindow->GetPosition(mPreferredX, mPreferredY);
}

bool MainWindow::TooLargeForWindow(int width, int height) const
{
    // In full screen no size is too large for a window.
    if (!mIsWindowed)
        return false;
    plat::Bounds work = plat::DesktopWorkArea();
    // A work area of width 0 never rules out a window, and a size equal to the work area already
    // counts as too large.
    return work.width > 0 && (width >= work.width || height >= work.height);
}

plat::Window* MainWindow::Create(const std::string& title, int width, int height, bool windowed, void* userData,
                                 std::string* error)
{
    Detach();
    plat::Window::Options o;
    o.title = title;
    o.width = width;
    o.height = height;
    if (windowed) {
        plat::Bounds work = plat::DesktopWorkArea();
        // Example: work area x 0 and width 1920, window width 800, stored x 1500. Since 1500 + 800
        // >= 1916, x becomes 1920 - 4 - 800 = 1116.
        if (mPreferredX != -1) {
            // Any stored place lands on the work area (wide arithmetic: the values are the user's).
            int64_t x = std::max<int64_t>(mPreferredX, int64_t(work.x) + 4);
            int64_t y = std::max<int64_t>(mPreferredY, int64_t(work.y) + 4);
            if (x + width >= int64_t(work.x) + work.width - 4)
                x = int64_t(work.x) + work.width - 4 - width;
            if (y + height >= int64_t(work.y) + work.height - 4)
                y = int64_t(work.y) + work.height - 4 - height;
            o.x = int(std::max<int64_t>(x, 0));
            o.y = int(std::max<int64_t>(y, 0));
        } else {
            // With no stored place, the window is centred across the work area and set at 0.382 of
            // the spare height. A spare height of 1080 - 600 = 480 puts it 183 below the top.
            o.x = work.x + (work.width - width) / 2;
            o.y = work.y + int(0.382 * (work.height - height));
        }
        // A window larger than the work area would get a negative place from the steps above; this
        // keeps it at 0 or more.
        o.x = std::max(o.x, 0);
        o.y = std::max(o.y, 0);
    } else {
        o.fullScreen = true;
    }
    mWindow = plat::Window::Create(o, error);
    // The mode is recorded even when creation fails and mWindow is null.
    mIsPhysWindowed = windowed;
    if (mWindow)
        mWindow->SetUserData(userData);
    return mWindow.get();
}

void MainWindow::Detach()
{
    if (!mWindow)
        return;
    mWindow->SetUserData(nullptr);
    mWindow.reset();
}

bool MainWindow::ShowAndCheckRefused(bool activate)
{
    mWindow->Show(activate);
    // A windowed window, or a full screen the system accepted, needs nothing more.
    if (mIsPhysWindowed || !mWindow->FullScreenRefused())
        return false;
    if (mForceFullscreen) {
        // No room for a window either: the display-sized window stays as the system placed it.
        std::fprintf(stderr, "Full screen is not available on this desktop, and the game does not fit a window.\n");
        return false;
    }
    std::fprintf(stderr, "Full screen is not available on this desktop: the game runs in a window.\n");
    // This flag makes Alt+Enter in MessageRouter::HandleQueued stop switching modes from now on.
    mFullScreenFailed = true;
    return true;
}

void MainWindow::Activate()
{
    if (!mWindow)
        return;
    if (mWindow->IsMinimized())
        mWindow->Restore();
    mWindow->Raise();
}

TRect<int> MainWindow::ScreenBounds(int logicalWidth, int logicalHeight, int displayWidth, int displayHeight)
{
    // Each offset is half of the logical size minus the display size. A logical 800x600 screen in
    // a 1024x768 display gives (-112, -84, 1024, 768).
    return TRect<int>((logicalWidth - displayWidth) / 2, (logicalHeight - displayHeight) / 2, displayWidth,
                      displayHeight);
}

} // namespace Kivo
