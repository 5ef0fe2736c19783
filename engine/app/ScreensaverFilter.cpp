/*
 * Decides, for each message to the screensaver's window, whether it is swallowed, passed on, or
 * ends the screensaver by posting a close. All state lives in one file-wide record: the pointer's
 * resting place, how many moves were forgiven, when the monitor last changed power, and whether
 * closing began, after which every message passes through untouched.
 */
#include "engine/app/ScreensaverFilter.h"

#include "engine/app/KivoAppBase.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

namespace Kivo {

namespace {

enum : uint32_t { WM_ACTIVATE = 0x0006, WM_NCACTIVATE = 0x0086 };
enum : uint32_t { SC_NEXTWINDOW = 0xF040, SC_PREVWINDOW = 0xF050, SC_CLOSE = 0xF060 };

struct FilterState {
    bool initialized = false;
    bool closing = false;
    int x = 0, y = 0;
    int moves = 0;
    bool monitorPowerSeen = false;
    uint32_t monitorPowerTime = 0;
} gFilter;

// Ends the screensaver unless the message is one that a monitor power change brings along.
void EndCheck(KivoAppBase* app, plat::Window* window, uint32_t message)
{
    using namespace plat;
    if (window != app->GetMainWindow())
        return;
    const bool settling = message == WM_ACTIVATE || message == WM_ACTIVATEAPP || message == WM_NCACTIVATE ||
        message == WM_CLOSE || message == WM_MOUSEMOVE;
    // Activation, close and pointer messages arriving within 1000 of Now's units after a monitor
    // power command are taken as side effects of that change; the unsigned difference stays right
    // across a wrap of the clock.
    if (settling && gFilter.monitorPowerSeen && uint32_t(app->Now() - gFilter.monitorPowerTime) < 1000)
        return;
    // This platform has no screensaver password to ask for.
    gFilter.closing = true;
    PostMessage(window, WM_CLOSE, 0, 0);
}

} // namespace

void ResetScreensaverFilter()
{
    gFilter = FilterState();
}

bool ScreensaverFilterMessage(plat::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                              intptr_t& result)
{
    using namespace plat;
    KivoAppBase* app = gApp;
    if (!app || !app->IsScreensaverMode() || gFilter.closing)
        return false;
    result = 0;
    if (!gFilter.initialized) {
        // Where the pointer rests when the screensaver starts.
        gFilter.initialized = true;
        if (window)
            window->GetPointer(gFilter.x, gFilter.y);
    }
    switch (message) {
    case WM_SYSCOMMAND: {
        // The low four bits of the command are masked off before comparing.
        uint32_t cmd = uint32_t(wParam) & 0xFFF0;
        if (cmd == SC_MONITORPOWER) {
            gFilter.monitorPowerSeen = true;
            gFilter.monitorPowerTime = app->Now();
            return false;
        }
        return cmd == SC_NEXTWINDOW || cmd == SC_PREVWINDOW || cmd == SC_CLOSE || cmd == SC_SCREENSAVE;
    }
    case WM_MOUSEMOVE: {
        int x = XFromLParam(lParam), y = YFromLParam(lParam);
        // A move report without a change of position is not counted.
        if (x == gFilter.x && y == gFilter.y)
            return false;
        gFilter.x = x;
        gFilter.y = y;
        // The first three real moves are swallowed; the fourth and later ones end the screensaver.
        if (++gFilter.moves <= 3)
            return true;
        EndCheck(app, window, message);
        return false;
    }
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_NCACTIVATE:
        // Only a deactivation, with wParam 0, ends it.
        if (wParam == 0)
            EndCheck(app, window, message);
        return false;
    case WM_CLOSE:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: EndCheck(app, window, message); return false;
    default: return false;
    }
}

} // namespace Kivo
