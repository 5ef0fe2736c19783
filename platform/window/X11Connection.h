#pragma once
// What happens when the X server goes away under the game (the session ends, the server fails).

struct SDL_Window;

namespace plat {

// From now on a lost X connection ends the process at once with status 1, after one line on
// standard error. Xlib would call exit() instead, whose handlers destroy the windows through the
// dead connection and wait on it for ever. Everything the player made is written when it is made,
// so nothing is lost. Does nothing when the video driver is not X11.
void EndAtOnceWhenTheX11ConnectionIsLost();

// The descriptor of the connection the window's events come through, to wait on; -1 when it is no
// X11 window.
int X11ConnectionDescriptor(SDL_Window* window);
// Whether events of that connection were read from it already and wait in its queue, where a wait
// on its descriptor does not see them.
bool X11EventsQueued(SDL_Window* window);

} // namespace plat
