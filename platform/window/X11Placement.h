#pragma once
// Where the X server really has a window, and placing it there directly. SDL leaves full screen
// to the window manager; without one, nothing would move or size the window.
#include "platform/window/Window.h"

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

} // namespace plat
