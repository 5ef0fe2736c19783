#include "platform/window/X11Errors.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

namespace plat {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// Errors are named on standard error up to this many, and held to be named up to this many at a
// time.
constexpr uint64_t kNamedErrors = 8;
constexpr size_t kHeldErrors = 64;

std::atomic<uint64_t> gNamed{0};
std::atomic<uint64_t> gCaught{0};
// Traps open now; errors count as caught while one is.
std::atomic<int> gTraps{0};

struct NotedError {
    int code, request, minor;
    unsigned long resource, serial;
};

// A window another client destroyed, and the serial of this client's last request the server had
// done before it (found gone by a query: the last request before that query).
struct GoneWindow {
    unsigned long window, before;
};

std::mutex gNotedLock;
// Errors read but not named yet, and the windows known to have been destroyed from outside.
std::vector<NotedError> gUnnamed;
std::vector<GoneWindow> gGone;
// The last few windows refused to a tree query, for the coordinate translation that follows each.
constexpr size_t kTreeQueriesKept = 8;
std::vector<NotedError> gRefusedTreeQueries;

// Whether the error is a window of the game's refused in a request made after another client
// destroyed it: SDL draws into it until the game hears of the end, and its handling of the events
// read meanwhile asks after it (its attributes, properties and parent, the input method's and the
// pointer devices' hold on it as it loses the focus).
bool AskedAfterGone(const NotedError& e)
{
    return (e.code == BadWindow || e.code == BadDrawable) &&
        std::any_of(gGone.begin(), gGone.end(),
                    [&](const GoneWindow& g) { return e.resource == g.window && e.serial > g.before; });
}

// How many requests after a refused tree query SDL translates a point from the parent it never got
// (it may ask after the window's attributes between the two).
constexpr unsigned long kTranslationAfterQuery = 3;

// Whether the error is SDL's look at a window of the game's that another client destroyed: a
// request on that window made after it went, or the coordinate translation SDL makes, within its
// next few requests, from the parent a tree query on that window never gave (a resource of no
// meaning). Those are expected; every other error is named.
bool LookAtGoneWindow(const NotedError& e)
{
    if (AskedAfterGone(e))
        return true;
    return e.code == BadWindow && e.request == X_TranslateCoords &&
        std::any_of(gRefusedTreeQueries.begin(), gRefusedTreeQueries.end(), [&](const NotedError& q) {
               return q.serial < e.serial && e.serial - q.serial <= kTranslationAfterQuery && AskedAfterGone(q);
           });
}

void NoteGone(unsigned long xwindow, unsigned long before)
{
    std::lock_guard<std::mutex> l(gNotedLock);
    for (GoneWindow& g : gGone)
        if (g.window == xwindow) {
            g.before = std::min(g.before, before);
            return;
        }
    gGone.push_back({xwindow, before});
}

bool IsX11Driver()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0;
}

// Called by Xlib for an error it read; a handler that returns lets the request's caller see it fail.
// The error is named later (NameX11Errors): a window destroyed by another client fails every
// request on it from then on, which is expected and named nowhere, and the event that tells of
// its end has come before such an error but is handled after it.
int NoteError(Display*, XErrorEvent* e)
{
    if (gTraps > 0) {
        ++gCaught;
        return 0;
    }
    std::lock_guard<std::mutex> l(gNotedLock);
    const NotedError noted{int(e->error_code), int(e->request_code), int(e->minor_code), e->resourceid, e->serial};
    if (noted.code == BadWindow && noted.request == X_QueryTree) {
        if (gRefusedTreeQueries.size() == kTreeQueriesKept)
            gRefusedTreeQueries.erase(gRefusedTreeQueries.begin());
        gRefusedTreeQueries.push_back(noted);
    }
    if (!LookAtGoneWindow(noted) && gUnnamed.size() < kHeldErrors)
        gUnnamed.push_back(noted);
    return 0;
}

} // namespace

void NoteX11ErrorsInsteadOfEnding()
{
    if (IsX11Driver())
        XSetErrorHandler(NoteError);
}

void NameX11Errors()
{
    std::vector<NotedError> errors;
    {
        std::lock_guard<std::mutex> l(gNotedLock);
        errors.swap(gUnnamed);
        errors.erase(std::remove_if(errors.begin(), errors.end(), LookAtGoneWindow), errors.end());
    }
    for (const NotedError& e : errors) {
        const uint64_t n = ++gNamed;
        if (n <= kNamedErrors)
            std::fprintf(
                stderr, "X error %d (request %d.%d) on resource 0x%lx: the request failed, the game goes on.%s\n",
                e.code, e.request, e.minor, e.resource, n == kNamedErrors ? " Further X errors are counted only." : "");
    }
}

bool X11Of(SDL_Window* window, Display*& display, unsigned long& xwindow)
{
    if (!window)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return false;
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return true;
}

X11ErrorTrap::X11ErrorTrap(Display* display) : mDisplay(display)
{
    XSync(mDisplay, False);
    mCaughtBefore = gCaught;
    ++gTraps;
    mPrevious = reinterpret_cast<int (*)(Display*, void*)>(XSetErrorHandler(NoteError));
}

X11ErrorTrap::~X11ErrorTrap()
{
    XSync(mDisplay, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(mPrevious));
    --gTraps;
}

bool X11ErrorTrap::Caught()
{
    XSync(mDisplay, False);
    return gCaught != mCaughtBefore;
}

bool X11WindowDestroyed(const void* systemMessage, SDL_Window* window)
{
    const auto* msg = static_cast<const SDL_SysWMmsg*>(systemMessage);
    Display* display = nullptr;
    unsigned long xwindow = 0;
    if (!msg || msg->subsystem != SDL_SYSWM_X11 || msg->msg.x11.event.type != DestroyNotify ||
        !X11Of(window, display, xwindow) || msg->msg.x11.event.xdestroywindow.window != xwindow)
        return false;
    NoteGone(xwindow, msg->msg.x11.event.xany.serial);
    return true;
}

bool X11WindowGone(SDL_Window* window)
{
    Display* display = nullptr;
    unsigned long xwindow = 0;
    if (!X11Of(window, display, xwindow))
        return false;
    X11ErrorTrap trap(display);
    // The window went before this query, at a moment not known: the query is the first request
    // known to come after.
    const unsigned long query = NextRequest(display);
    XWindowAttributes a;
    if (XGetWindowAttributes(display, xwindow, &a))
        return false;
    NoteGone(xwindow, query - 1);
    return true;
}

void WatchX11WindowsDestroyed()
{
    if (IsX11Driver())
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

#else

void NoteX11ErrorsInsteadOfEnding() { }

void NameX11Errors() { }

bool X11Of(SDL_Window*, _XDisplay*&, unsigned long&)
{
    return false;
}

X11ErrorTrap::X11ErrorTrap(_XDisplay* display) : mDisplay(display), mPrevious(nullptr), mCaughtBefore(0) { }
X11ErrorTrap::~X11ErrorTrap() { }

bool X11ErrorTrap::Caught()
{
    return false;
}

bool X11WindowDestroyed(const void*, SDL_Window*)
{
    return false;
}

bool X11WindowGone(SDL_Window*)
{
    return false;
}

void WatchX11WindowsDestroyed() { }

#endif

} // namespace plat
