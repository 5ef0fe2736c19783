#pragma once
// The desktop's own screensaver, as the X server that shows a window knows it: its timeout,
// whether it is on now, and how long the user has been idle.
#include <cstdint>

namespace plat {

class Window;

struct SystemScreensaverState {
    // A screensaver is set up: it starts after timeoutSeconds without input.
    bool enabled = false;
    int32_t timeoutSeconds = 0;
    // Whether it shows now, when the server can say (the MIT-SCREEN-SAVER extension).
    bool runningKnown = false;
    bool running = false;
    // Milliseconds since the user's last input, when the server can say.
    bool idleKnown = false;
    uint32_t idleMs = 0;
};

// Asks the X server of the window's display connection. False when there is none to ask: no
// window, SDL's dummy or offscreen driver, or a Wayland session without XWayland; then no
// screensaver counts as set up.
bool QuerySystemScreensaver(const Window* window, SystemScreensaverState& out);

} // namespace plat
