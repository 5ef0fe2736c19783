/*
 * Decides from environment variables alone: SDL's dummy or offscreen driver, or no X11 or Wayland
 * display, means headless.
 */
#include "platform/sys/Headless.h"

#include <cstdlib>
#include <cstring>

namespace plat {

bool IsHeadless()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
        return true;
    return !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
}

} // namespace plat
