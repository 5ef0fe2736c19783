#pragma once
// Running as the system screensaver: the first few pointer moves are forgiven, after that any
// move, key, button or loss of activation closes the program.
#include <cstdint>

namespace plat {
class Window;
}

namespace Kivo {

// Asked first by the window procedure for every message while in screensaver mode; true when
// the message was taken (result holds the procedure's answer).
bool ScreensaverFilterMessage(plat::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                              intptr_t& result);
// Forgets the state of an earlier run of the filter.
void ResetScreensaverFilter();

} // namespace Kivo
