#pragma once
// Where the X server really has a window, placing it there directly, and giving it the keyboard
// focus. SDL leaves full screen and the focus to the window manager; without one, nothing would
// move or size the window, or give it the focus once another window has it.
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
// Gives the window the keyboard focus when it is viewable (the server then reports the focus
// change as it does for a window manager's); false when it is no X11 window, is not viewable, or
// the server refused. Only for when no window manager runs: a manager decides the focus itself.
bool GiveX11Focus(SDL_Window* window);
// Marks the window as the game's (the property QV_GAME_WINDOW), so that a message box of the game,
// or of a second start that cannot reach it, is made its dialog and shown over it in full screen;
// false when it is no X11 window.
bool MarkX11GameWindow(SDL_Window* window);

} // namespace plat
