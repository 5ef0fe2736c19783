#pragma once
// Where the X server really has a window, placing it there directly, and giving it the keyboard
// focus. SDL leaves full screen and the focus to the window manager; without one, nothing would
// move or size the window, or give it the focus once another window has it.
#include "platform/window/Window.h"

#include <string>

struct SDL_Window;

namespace plat {

// The window's place on its root window; false when it is no X11 window.
bool QueryX11Placement(SDL_Window* window, Bounds& out);
// Whether a window manager runs on the window's screen and, if so, whether it has put the window
// in a frame of its own yet; false when it is no X11 window.
bool QueryX11Manager(SDL_Window* window, bool& managerRuns, bool& framed);
// Asks the X server to place and size the window so, and waits until it has done so; false when
// it is no X11 window.
bool RequestX11Placement(SDL_Window* window, const Bounds& place);
// Gives the window the keyboard focus when it is viewable (the server then reports the focus
// change as it does for a window manager's); false when it is no X11 window, is not viewable, or
// the server refused. Only for when no window manager runs: a manager decides the focus itself.
bool GiveX11Focus(SDL_Window* window);
// Marks the window as the game's on its display, so that a box of a process that has no window of
// its own (a second start that cannot reach the running game) is made that window's dialog and
// shown over it in full screen; false when it is no X11 window.
bool MarkX11GameWindow(SDL_Window* window);
// The window so marked on the display the environment names; 0 when there is none. Top-level
// windows and those a window manager put in its frames are looked at.
unsigned long FindX11GameWindow();

// For a box's process, whose box nothing else gives the keyboard when no window manager runs: from
// the call to WatchForX11Dialog on, the box's window, once mapped on the display the environment
// names, gets the focus, so that Enter and Escape reach it; while it is up it takes the focus back
// whenever the focus falls to the root window (the window that had it went). The box's window is
// the dialog transient for `parent` (the game's window) when one is given, else the first dialog
// titled `title` (UTF-8). False when a window manager runs there (it decides the focus), or the
// display cannot be reached. FocusX11DialogWhenMapped waits for that window on a thread of its
// own: it is called once the process that draws the box was started (SDL forks it), so that no
// thread of this one is copied into it.
bool WatchForX11Dialog(const std::string& title, SDL_Window* parent = nullptr);
void FocusX11DialogWhenMapped();

} // namespace plat
