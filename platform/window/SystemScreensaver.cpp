/*
 * Reads the X server's screensaver timeout, and through the MIT-SCREEN-SAVER extension whether it
 * is on and how long the user has been idle, over the display connection SDL holds for the window;
 * builds without SDL's X11 driver always report false.
 */
#include "platform/window/SystemScreensaver.h"

#include "platform/window/Window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#endif

namespace plat {

bool QuerySystemScreensaver(const Window* window, SystemScreensaverState& out)
{
    // Reset first, so any false return leaves nothing set up or known.
    out = SystemScreensaverState{};
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!window || !window->Sdl())
        return false;
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the caller's SDL version filled in before the call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window->Sdl(), &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return false;
    Display* display = info.info.x11.display;
    int timeout = 0, interval = 0, blanking = 0, exposures = 0;
    XGetScreenSaver(display, &timeout, &interval, &blanking, &exposures);
    // A timeout of 0 means the server's screensaver is off.
    out.enabled = timeout > 0;
    out.timeoutSeconds = timeout;
    int eventBase = 0, errorBase = 0;
    if (XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
        if (XScreenSaverInfo* saver = XScreenSaverAllocInfo()) {
            if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), saver)) {
                out.runningKnown = true;
                out.running = saver->state == ScreenSaverOn;
                out.idleKnown = true;
                out.idleMs = uint32_t(saver->idle);
            }
            XFree(saver);
        }
    }
    return true;
#else
    (void)window;
    return false;
#endif
}

} // namespace plat
