#include "platform/window/X11Placement.h"

#include "platform/window/X11Errors.h"

#include <SDL.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

namespace plat {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// The property that marks the game's window.
constexpr const char* kGameWindowMark = "QV_GAME_WINDOW";

// A window's property of 32-bit items of the given type (any type: AnyPropertyType), up to
// `most` of them; none when it has no such property or it cannot be read.
std::vector<long> Items(Display* display, ::Window w, const char* name, Atom type, long most = 32)
{
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> items;
    if (XGetWindowProperty(display, w, XInternAtom(display, name, False), 0, most, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && (type == AnyPropertyType || actual == type))
        items.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data)
        XFree(data);
    return items;
}

// A window's text property in UTF-8; empty when it has none.
std::string Utf8Text(Display* display, ::Window w, const char* name)
{
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, w, XInternAtom(display, name, False), 0, 1024, False, utf8, &actual, &format,
                           &count, &after, &data) == Success &&
        data && format == 8 && actual == utf8)
        text.assign(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    return text;
}

bool ManagerRunsOn(Display* display, ::Window root)
{
    return Items(display, root, "_NET_SUPPORTING_WM_CHECK", AnyPropertyType, 1).size() == 1;
}

} // namespace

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
    managerRuns = ManagerRunsOn(display, root);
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
    const long mark = 1;
    XChangeProperty(display, xwindow, XInternAtom(display, kGameWindowMark, False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&mark), 1);
    return !trap.Caught();
}

unsigned long FindX11GameWindow()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    unsigned long found = 0;
    {
        // Windows come and go while the tree is walked: a request on one gone fails, and it is
        // passed over.
        X11ErrorTrap trap(display);
        std::vector<std::pair<::Window, int>> todo{{DefaultRootWindow(display), 0}};
        while (!todo.empty() && !found) {
            const auto [w, depth] = todo.back();
            todo.pop_back();
            if (depth > 0 && !Items(display, w, kGameWindowMark, XA_CARDINAL, 1).empty()) {
                found = w;
                break;
            }
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (depth < 3 && XQueryTree(display, w, &root, &parent, &children, &count))
                for (unsigned i = 0; i < count; ++i)
                    todo.push_back({children[i], depth + 1});
            if (children)
                XFree(children);
        }
    }
    XCloseDisplay(display);
    return found;
}

namespace {

// The watch WatchForX11Dialog set up: its own connection, which has asked to hear of the windows
// mapped on the root window and of the focus coming to it, and the box's window looked for.
struct DialogWatch {
    Display* display;
    std::string title;
    ::Window parent;
};
DialogWatch* gDialogWatch = nullptr;

// Whether the window is the box's: a dialog, transient for the game's window when the box has one,
// else titled as the box is.
bool IsTheBox(const DialogWatch& watch, ::Window w)
{
    const long dialog = long(XInternAtom(watch.display, "_NET_WM_WINDOW_TYPE_DIALOG", False));
    const std::vector<long> kinds = Items(watch.display, w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    if (std::find(kinds.begin(), kinds.end(), dialog) == kinds.end())
        return false;
    if (!watch.parent)
        return Utf8Text(watch.display, w, "_NET_WM_NAME") == watch.title;
    ::Window owner = 0;
    return XGetTransientForHint(watch.display, w, &owner) && owner == watch.parent;
}

} // namespace

bool WatchForX11Dialog(const std::string& title, SDL_Window* parent)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const ::Window root = DefaultRootWindow(display);
    if (ManagerRunsOn(display, root)) {
        XCloseDisplay(display);
        return false;
    }
    Display* parentDisplay = nullptr;
    unsigned long parentWindow = 0;
    if (!X11Of(parent, parentDisplay, parentWindow))
        parentWindow = 0;
    // Asked before the box's window can exist: its mapping is heard of, however soon it comes.
    XSelectInput(display, root, SubstructureNotifyMask | FocusChangeMask);
    XSync(display, False);
    delete gDialogWatch;
    gDialogWatch = new DialogWatch{display, title, parentWindow};
    return true;
}

void FocusX11DialogWhenMapped()
{
    DialogWatch* watch = std::exchange(gDialogWatch, nullptr);
    if (!watch)
        return;
    // Left running until the process ends, as the process ends with its box.
    std::thread([watch] {
        Display* display = watch->display;
        const ::Window root = DefaultRootWindow(display);
        ::Window box = 0;
        for (;;) {
            XEvent e;
            XNextEvent(display, &e);
            // The box may be gone again: the requests on it fail then, and the watch goes on.
            X11ErrorTrap trap(display);
            if (!box) {
                if (e.type != MapNotify || e.xmap.override_redirect || !IsTheBox(*watch, e.xmap.window))
                    continue;
                XSetInputFocus(display, e.xmap.window, RevertToParent, CurrentTime);
                if (!trap.Caught())
                    box = e.xmap.window;
                continue;
            }
            if ((e.type == UnmapNotify && e.xunmap.window == box) ||
                (e.type == DestroyNotify && e.xdestroywindow.window == box))
                return;
            // The focus fell to the root window: the window that had it went (a game that took it
            // with a click, and ended). The box takes it back, so that the keys reach it still.
            if (e.type == FocusIn && e.xfocus.window == root) {
                ::Window focus = 0;
                int revert = 0;
                XGetInputFocus(display, &focus, &revert);
                if (focus == root || focus == PointerRoot || focus == None)
                    XSetInputFocus(display, box, RevertToParent, CurrentTime);
            }
        }
    }).detach();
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

unsigned long FindX11GameWindow()
{
    return 0;
}

bool WatchForX11Dialog(const std::string&, SDL_Window*)
{
    return false;
}

void FocusX11DialogWhenMapped() { }

#endif

} // namespace plat
