#pragma once
// Windows over SDL2. Everything here runs on the main thread only.
//
// Messages: SDL events are translated into Win32-style records (platform/window/Messages.h) and
// taken one at a time with PeekMessage, in arrival order:
//   - keys: WM_KEYDOWN/WM_KEYUP (WM_SYSKEYDOWN/WM_SYSKEYUP while Alt is held, and for F10) with the
//     virtual-key code in the first parameter; the second carries repeat count 1, bit 29 for Alt
//     and bit 30 for "was down" (auto-repeat and key up) and bit 31 for key up;
//   - characters: WM_CHAR per byte of Windows-1252 text (typed text, Backspace 8, Tab 9, Enter 13,
//     Escape 27, Ctrl+letter 1..26), WM_SYSCHAR for Alt+key;
//   - mouse: positions in the picture's pixels (see below) packed in the second parameter, MK_*
//     bits in the first; an even SDL click count gives the double-click message; WM_MOUSEWHEEL
//     carries 120 per notch (positive away from the user) in the high word of the first
//     parameter and the pointer's picture position offset by the window's place in the second;
//   - without a window manager, a press on a window that lacks the keyboard focus gives it the
//     focus first: WM_ACTIVATEAPP comes before the press; a press the window cannot get the focus
//     for is dropped with its release;
//   - window: WM_CLOSE (close button, the process asked to quit by SIGTERM, SIGINT or SIGHUP, or
//     the window destroyed by another client, after which the window shows nothing and is only
//     waited to be deleted), WM_ACTIVATEAPP (focus),
//     WM_SIZE (SIZE_MINIMIZED / SIZE_MAXIMIZED / SIZE_RESTORED), WM_MOVE, WM_PAINT (exposed),
//     WM_DISPLAYCHANGE;
//   - timers: WM_TIMER with the timer id in the first parameter, made when the queue is otherwise
//     empty and the period has passed (at most one waiting per timer).
//
// Presenting (for the display driver): Present shows a 32-bit XRGB8888 picture (any pitch). The
// picture is scaled to fit the client area with its aspect kept and centred (the rest black): in
// a window of the picture's size that is 1:1; in full screen, or in a window its manager resized,
// it fills the height or the width. PresentationRect gives that place. Only the rectangles the
// caller says changed are scaled into the window's own pixel buffer and sent to the screen; the
// whole picture goes again only when the window lost its pixels (a new size). A present with no
// changed rectangle costs nothing otherwise. Where the system gives no window pixel buffer, one
// SDL streaming texture is used instead.
//
// Pointer positions: every position a message or GetPointer gives is in the picture's pixels
// (SetPictureSize, or the size of the last Present; the client size until either), mapped back
// through PresentationRect and rounded down, so a point on a black band lies outside the picture.
// RefreshRate gives the monitor's rate in Hz (0 = unknown).
#include "platform/window/Messages.h"

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;

namespace plat {

struct Bounds {
    int x = 0, y = 0, width = 0, height = 0;
};

// Starts SDL video and events once (later calls do nothing); false with the reason.
bool InitVideo(std::string* error = nullptr);
// The desktop of the primary display, and the part of it not taken by panels.
Bounds DesktopBounds();
Bounds DesktopWorkArea();

class Window {
public:
    struct Options {
        std::string title;         // Windows-1252
        int x = -1, y = -1;        // position of the client area; -1 = centred
        int width = 0, height = 0; // client size
        bool fullScreen = false;   // covers the desktop's display, picture scaled; x, y unused
        bool visible = false;
    };

    // A window on screen; null with the reason when SDL refuses.
    static std::unique_ptr<Window> Create(const Options& options, std::string* error = nullptr);
    // A window that only receives messages posted to it (never shown).
    static std::unique_ptr<Window> CreateMessageOnly(const std::string& title);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The owner's pointer, read back by its window procedure.
    void SetUserData(void* data) { mUserData = data; }
    void* GetUserData() const { return mUserData; }

    // Shows the window. The first time, a window made at a given place is moved so that its
    // client area (not its frame) lies there. A full-screen window that does not cover its
    // display once shown is moved over it; when the system still refuses, FullScreenRefused()
    // tells so.
    void Show(bool activate = true);
    void Hide();
    void Minimize();
    void Restore();
    // Brings the window to the front and gives it the keyboard focus (without a window manager
    // too).
    void Raise();
    bool IsMinimized() const;
    bool IsVisible() const;
    bool HasFocus() const;
    bool IsFullScreen() const { return mFullScreen; }
    bool FullScreenRefused() const { return mFullScreenRefused; }
    bool IsMessageOnly() const { return mSdl == nullptr; }
    void SetTitle(const std::string& title);

    // Position of the client area's origin on the desktop (what Create takes, so a remembered
    // position comes back exactly), and the frame's extra size around the client area.
    void GetPosition(int& x, int& y) const;
    void SetPosition(int x, int y);
    void GetFrameExtents(int& extraWidth, int& extraHeight) const;
    void GetClientSize(int& width, int& height) const;
    // The pointer in picture coordinates; true when it is over this window.
    bool GetPointer(int& x, int& y) const;
    // The size of the picture the window shows, which pointer positions are given in.
    void SetPictureSize(int width, int height);
    // A client-area point to the picture's pixel under it (outside the picture on the bands).
    void ClientToPicture(int& x, int& y) const;
    void SetCapture(bool on);

    void SetTimer(uint32_t id, uint32_t periodMs);
    void KillTimer(uint32_t id);

    // The whole picture, or only the changed rectangles of it (in picture pixels; count 0: none
    // changed, which shows nothing new unless the window lost its pixels).
    bool Present(const uint32_t* pixels, int pitchBytes, int width, int height);
    bool Present(const uint32_t* pixels, int pitchBytes, int width, int height, const Bounds* changed, int count);
    Bounds PresentationRect(int width, int height) const;
    // The window's pixels were lost (exposed, resized): the next present sends the whole picture.
    void PixelsLost();
    // Shows again what the last present left in the window's pixel buffer, for an expose while
    // the program cannot draw (a box is up); after a new size, that picture scaled into it (the
    // next present sends the whole picture again).
    void Repaint();
    // Presents so far that sent pixels to the screen, and that path ("window surface" or
    // "renderer <name>"), for the benchmarks and tests.
    int PresentCount() const { return mPresentCount; }
    std::string PresentPath() const;
    int RefreshRate() const;

    uint32_t Id() const { return mId; }
    SDL_Window* Sdl() const { return mSdl; }
    // Whether another client destroyed the window on the screen. From then on nothing is asked of
    // the window system for it (SDL would wait for answers about it that never come), and what
    // is left of it is never released.
    bool IsGone() const { return mGone; }
    void MarkGone() { mGone = true; }

private:
    Window() = default;
    struct Presenter;
    SDL_Window* mSdl = nullptr;
    uint32_t mId = 0;
    void* mUserData = nullptr;
    bool mFullScreen = false;
    bool mFullScreenRefused = false;
    bool mGone = false;
    // The client place Create was asked for, which Show makes good once the frame is known.
    bool mPlaceRequested = false;
    int mRequestedX = 0, mRequestedY = 0;
    int mPictureWidth = 0, mPictureHeight = 0;
    int mPresentCount = 0;
    std::unique_ptr<Presenter> mPresenter;
    // A window on screen that was not destroyed from outside: the one SDL may be asked to change.
    bool OnScreen() const { return mSdl && !mGone; }
    bool CoversDisplay() const;
    void PlaceClientArea(int x, int y);
};

// While a box of the program is up (platform/ui shows it from a process of its own and waits for
// its answer), the windows go on answering the desktop: the waiter calls Serve whenever Descriptor
// has something to read, and now and then besides. The box is modal: the keys held go up, the
// pointer is free for the box, and keyboard and mouse input to the windows is dropped, but for
// what is let go: the keys' releases and those of the buttons the program was told are down reach
// it, so that no key or button is left down after the box. An expose
// is repainted from what the window last showed (Window::Repaint), the window manager's ping is
// answered (by SDL, as events are read), and the other window events are translated as usual; a
// close of a window, its destroy by another client or a request to quit leaves its WM_CLOSE in the
// queue for the program, as without a box. At the end the window that had the keyboard gets it
// back (Window::Raise, without a window manager too).
class WindowsUnderBox {
public:
    WindowsUnderBox();
    ~WindowsUnderBox();
    WindowsUnderBox(const WindowsUnderBox&) = delete;
    WindowsUnderBox& operator=(const WindowsUnderBox&) = delete;

    // Whether the program has a window on screen, whose X window the box is to be the dialog of
    // (0 when it is gone, or no X11 window): a program with none leaves the box to find one.
    bool Parent(unsigned long& x11Window) const;
    // What to wait on for the windows' events: the X connection's descriptor; -1 when none.
    int Descriptor() const;
    // Handles what came for the windows; true once a window was closed or destroyed, or the program
    // was asked to quit: the box is to go.
    bool Serve();

private:
    bool mVideo = false;
    SDL_Window* mFocus = nullptr;
    bool mRelative = false;
    int mCursor = 0;
};

// Takes the next message of any window; false when none waits.
bool PeekMessage(Message& out);
// Appends a message to the queue.
void PostMessage(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// What the system does with a message the program does not handle: Alt+F4 posts WM_CLOSE.
intptr_t DefWindowProc(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

} // namespace plat
