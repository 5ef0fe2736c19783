#include "platform/window/X11Placement.h"

#include "platform/window/X11Errors.h"

#include <SDL.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace plat {

#if defined(SDL_VIDEO_DRIVER_X11)

bool QueryX11Placement(SDL_Window* window, Bounds& out)
{
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!X11Of(window, display, xwindow))
        return false;
    // A window another client destroyed fails the queries: no place, and no error beyond that.
    X11ErrorTrap trap(display);
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, xwindow, &a))
        return false;
    int rx = 0, ry = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(display, xwindow, a.root, 0, 0, &rx, &ry, &child))
        return false;
    out = Bounds{rx, ry, a.width, a.height};
    return true;
}

bool QueryX11Manager(SDL_Window* window, bool& managerRuns, bool& framed)
{
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!X11Of(window, display, xwindow))
        return false;
    X11ErrorTrap trap(display);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, xwindow, &root, &parent, &children, &count))
        return false;
    if (children)
        XFree(children);
    framed = parent != root;
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    managerRuns = XGetWindowProperty(display, root, check, 0, 1, False, AnyPropertyType, &type, &format, &items, &after,
                                     &data) == Success &&
        data && items == 1;
    if (data)
        XFree(data);
    return true;
}

bool RequestX11Placement(SDL_Window* window, const Bounds& place)
{
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!X11Of(window, display, xwindow) || place.width <= 0 || place.height <= 0)
        return false;
    XMoveResizeWindow(display, xwindow, place.x, place.y, unsigned(place.width), unsigned(place.height));
    XSync(display, False);
    return true;
}

bool GiveX11Focus(SDL_Window* window)
{
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!X11Of(window, display, xwindow))
        return false;
    // A window destroyed or unmapped meanwhile makes the query or the request fail: the focus is
    // refused then, and nothing else follows. Errors of earlier requests are none of this: they
    // reach the handler in place before.
    X11ErrorTrap trap(display);
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, xwindow, &a) || a.map_state != IsViewable)
        return false;
    XSetInputFocus(display, xwindow, RevertToParent, CurrentTime);
    return !trap.Caught();
}

bool MarkX11GameWindow(SDL_Window* window)
{
    Display* display = nullptr;
    ::Window xwindow = 0;
    if (!X11Of(window, display, xwindow))
        return false;
    X11ErrorTrap trap(display);
    // Read by the box process (platform/ui), which looks the game's window up by it.
    const long mark = 1;
    XChangeProperty(display, xwindow, XInternAtom(display, "QV_GAME_WINDOW", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&mark), 1);
    return !trap.Caught();
}

#else

bool QueryX11Placement(SDL_Window*, Bounds&)
{
    return false;
}

bool QueryX11Manager(SDL_Window*, bool&, bool&)
{
    return false;
}

bool RequestX11Placement(SDL_Window*, const Bounds&)
{
    return false;
}

bool GiveX11Focus(SDL_Window*)
{
    return false;
}

bool MarkX11GameWindow(SDL_Window*)
{
    return false;
}

#endif

} // namespace plat
