#pragma once
// The application's main window and its screen modes: the mode wanted (windowed or full screen)
// and what rules it out, the mode the window really has, the windowed place the player left it
// at, and the mapping of the logical screen onto the display in full screen.
#include "engine/graphics/TRect.h"

#include <cstdint>
#include <memory>
#include <string>

namespace plat {
class Window;
}

namespace Kivo {

class MainWindow {
public:
    MainWindow();
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    plat::Window* Get() const { return mWindow.get(); }

    // The mode wanted; a window too large for the desktop, or a desktop that refused it, rules
    // out one of the two.
    bool IsWindowed() const { return mIsWindowed; }
    void SetWindowed(bool windowed) { mIsWindowed = windowed; }
    bool IsFullscreenForced() const { return mForceFullscreen; }
    void SetForceFullscreen(bool force) { mForceFullscreen = force; }
    bool FullScreenFailed() const { return mFullScreenFailed; }
    void SetFullScreenFailed(bool failed) { mFullScreenFailed = failed; }
    // The mode the window was made in.
    bool IsPhysWindowed() const { return mIsPhysWindowed; }
    void SetPhysWindowed(bool windowed) { mIsPhysWindowed = windowed; }

    // Where the window stood when windowed (-1: never placed, centred on the work area).
    int32_t PreferredX() const { return mPreferredX; }
    int32_t PreferredY() const { return mPreferredY; }
    void SetPreferredPlace(int32_t x, int32_t y);
    // A stored place as read back: values far off any screen are brought near one.
    void RestorePreferredPlace(const int32_t* x, const int32_t* y);
    // A move of the window: a visible, windowed, unminimised window keeps its place.
    void RememberPlace();

    // Windowed is wanted, but a logical screen this size does not fit the desktop's work area.
    bool TooLargeForWindow(int width, int height) const;

    // Makes the window afresh (the old one goes first, no longer speaking to its user data):
    // windowed on the stored place brought onto the work area, or in full screen. Null, with
    // the error, when the system refuses it.
    plat::Window* Create(const std::string& title, int width, int height, bool windowed, void* userData,
                         std::string* error);
    // Drops the window without a message to its user data (the application is going).
    void Detach();

    // Shows the window. A full screen the system refused falls back to a window (true: the
    // caller switches the mode) unless a window cannot hold the game either; a line in the log
    // says which.
    bool ShowAndCheckRefused(bool activate);
    // Restores and raises the window (a second start signalled this one).
    void Activate();

    // The logical screen centred on a display of the given size: where input points land.
    static TRect<int> ScreenBounds(int logicalWidth, int logicalHeight, int displayWidth, int displayHeight);

private:
    std::unique_ptr<plat::Window> mWindow;
    bool mIsWindowed = true;
    bool mForceFullscreen = false;
    bool mFullScreenFailed = false;
    bool mIsPhysWindowed = true;
    int32_t mPreferredX = -1, mPreferredY = -1;
};

} // namespace Kivo
