/*
 * Gives the window code three X11 services: ending the process as soon as the X connection fails,
 * the connection's descriptor to wait on, and whether Xlib already holds unread events. Without
 * SDL's X11 driver, these do nothing, give -1 or give false.
 */
#include "platform/window/X11Connection.h"

#include "platform/window/X11Errors.h"

#include <SDL.h>

#include <cstring>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <unistd.h>
#endif

namespace plat {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

int EndAtOnce(Display*)
{
    static const char kText[] = "The connection to the X server was lost: the game ends.\n";
    ssize_t written = write(STDERR_FILENO, kText, sizeof(kText) - 1);
    (void)written;
    // _exit skips static destructors and atexit handlers.
    _exit(1);
}

} // namespace

void EndAtOnceWhenTheX11ConnectionIsLost()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    // Installed only under the x11 driver.
    if (driver && std::strcmp(driver, "x11") == 0)
        XSetIOErrorHandler(EndAtOnce);
}

int X11ConnectionDescriptor(SDL_Window* window)
{
    Display* display = nullptr;
    unsigned long xwindow = 0;
    return X11Of(window, display, xwindow) ? ConnectionNumber(display) : -1;
}

bool X11EventsQueued(SDL_Window* window)
{
    Display* display = nullptr;
    unsigned long xwindow = 0;
    // QueuedAlready counts only events already buffered, without reading the socket.
    return X11Of(window, display, xwindow) && XEventsQueued(display, QueuedAlready) > 0;
}

#else

void EndAtOnceWhenTheX11ConnectionIsLost() { }

int X11ConnectionDescriptor(SDL_Window*)
{
    return -1;
}

bool X11EventsQueued(SDL_Window*)
{
    return false;
}

#endif

} // namespace plat
