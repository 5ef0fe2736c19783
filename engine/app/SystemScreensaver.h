#pragma once
// The desktop's own screensaver over a windowed game. When it would have started (no input for
// longer than its timeout) the game stops updating, drawing and presenting underneath it; once
// it has gone and the user is back, the whole screen is drawn anew. A desktop that cannot be
// asked has no screensaver.
#include "platform/window/SystemScreensaver.h"

#include <cstdint>
#include <functional>

namespace Kivo {

class SystemScreensaverWatch {
public:
    // Reads the screensaver's settings and state; false when there is no system to ask.
    using Source = std::function<bool(plat::SystemScreensaverState&)>;
    // The settings are read again this often; the state and the idle time at every check.
    static constexpr uint32_t kSettingsIntervalMs = 10000;
    // The game stands still from this long before the system's timeout.
    static constexpr int32_t kLeadSeconds = 2;

    explicit SystemScreensaverWatch(Source source) : mSource(std::move(source)) { }
    void SetSource(Source source) { mSource = std::move(source); }

    // One check at time now. lastUserInputTime is the application's time of the last input; the
    // system's idle time, when known, replaces it. True when the screensaver has just gone and
    // the whole screen must be drawn anew.
    bool Check(uint32_t now, uint32_t& lastUserInputTime);
    // The screensaver is taken to be showing over the game.
    bool IsRunning() const { return mRunning; }

private:
    Source mSource;
    bool mSettingsRead = false;
    uint32_t mSettingsTime = 0;
    bool mEnabled = false;
    uint32_t mIdleLimitMs = 0;
    bool mRunning = false;
};

// The check of the process's application at time now: only for a windowed game that is not
// itself running as a screensaver. The application's draw pass calls it once a second.
void CheckSystemScreensaver(uint32_t now);

} // namespace Kivo
