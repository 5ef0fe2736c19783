#pragma once
// What an X error does to the game: nothing fatal. Xlib's own handler ends the process at the
// first refused request, and a window another client destroyed makes every request on it fail
// (the game's queries of it, SDL's drawing into it); each such error is noted and the request's
// caller sees it fail. A window destroyed from outside is told to its owner as a close.
#include <cstdint>

struct SDL_Window;
struct _XDisplay;

namespace plat {

// From now on no X error ends the process: each is noted, to be named on standard error by
// NameX11Errors (a few of them). Replaces the handler in place (SDL's, which ends the process
// through Xlib's). Does nothing when the video driver is not X11.
void NoteX11ErrorsInsteadOfEnding();
// Names the errors noted since the last call, once the events read before them are handled. SDL's
// look at a window of the game's that another client destroyed (known by then) is expected, and
// goes unnamed: that window refused in a request made after it went, and the coordinate
// translation that follows a tree query it refused (from the parent the query never gave). Every
// other error is named: on any other resource, and of any request made before the window went.
void NameX11Errors();

// The X display and window of an SDL window; false when it is no X11 window.
bool X11Of(SDL_Window* window, _XDisplay*& display, unsigned long& xwindow);

// The errors of the requests made on `display` while it lives are its own: the errors of earlier
// requests reach the handler in place first, every error from here on counts as Caught(), and the
// handler in place comes back at the end, whichever handler it is.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(_XDisplay* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits for the server's answer to every request so far; whether any of them failed.
    bool Caught();

private:
    _XDisplay* mDisplay;
    int (*mPrevious)(_XDisplay*, void*);
    uint64_t mCaughtBefore;
};

// Whether a system event SDL passes on (SDL_SYSWMEVENT's message) tells that another client
// destroyed this window.
bool X11WindowDestroyed(const void* systemMessage, SDL_Window* window);
// Whether the X server no longer has the window (another client destroyed it), asked of the
// server itself; false when it is no X11 window.
bool X11WindowGone(SDL_Window* window);
// Asks SDL to pass on the X events it reads, so that a destroyed window is seen (X11 only).
void WatchX11WindowsDestroyed();

} // namespace plat
