#pragma once
// What happens when the X server goes away under the game (the session ends, the server fails).

namespace plat {

// From now on a lost X connection ends the process at once with status 1, after one line on
// standard error. Xlib would call exit() instead, whose handlers destroy the windows through the
// dead connection and wait on it for ever. Everything the player made is written when it is made,
// so nothing is lost. Does nothing when the video driver is not X11.
void EndAtOnceWhenTheX11ConnectionIsLost();

} // namespace plat
