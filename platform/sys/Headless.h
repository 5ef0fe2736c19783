#pragma once
// Whether windows can be shown at all.
namespace plat {

// True when SDL is told to use its dummy or offscreen video driver, or when no display server
// is named in the environment (neither X11 nor Wayland).
bool IsHeadless();

} // namespace plat
