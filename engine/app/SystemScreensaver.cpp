/*
 * Tracks, check by check, whether the desktop's screensaver is taken to be over the game, and
 * reports the check at which it goes.
 */
#include "engine/app/SystemScreensaver.h"

#include <algorithm>

namespace Kivo {

bool SystemScreensaverWatch::Check(uint32_t now, uint32_t& lastUserInputTime)
{
    plat::SystemScreensaverState state;
    const bool answered = mSource && mSource(state);
    if (!mSettingsRead || uint32_t(now - mSettingsTime) > kSettingsIntervalMs) {
        mSettingsRead = true;
        mSettingsTime = now;
        mEnabled = answered && state.enabled;
        // Starts two seconds early, never below one second: a 60 s timeout gives 58,000 ms, a 1 s
        // one 1000 ms.
        mIdleLimitMs = uint32_t(std::max(state.timeoutSeconds - kLeadSeconds, 1)) * 1000u;
        if (!mEnabled)
            mRunning = false;
    }
    // The system sees every input, the game's own window only its own.
    if (answered && state.idleKnown)
        lastUserInputTime = now - state.idleMs;
    if (!mEnabled)
        return false;
    const uint32_t idle = now - lastUserInputTime;
    if (mRunning) {
        const bool showing = answered && state.runningKnown && state.running;
        // The end needs both the system no longer showing it and fresh input.
        if (!showing && idle < mIdleLimitMs) {
            mRunning = false;
            return true;
        }
    } else if (idle > mIdleLimitMs) {
        mRunning = true;
    }
    return false;
}

} // namespace Kivo
