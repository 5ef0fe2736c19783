#include "engine/app/FrameClock.h"

#include "platform/time/Clock.h"

#include <algorithm>
#include <cmath>

namespace Kivo {

FrameClock::FrameClock() : mClock([] { return plat::TickMs(); }), mSleep([](uint32_t ms) { plat::SleepMs(ms); }) { }

double FrameClock::StepTime(bool vsyncUpdates) const
{
    if (vsyncUpdates) {
        int32_t rate = mSyncRefreshRate > 0 ? mSyncRefreshRate : kDefaultRefreshRate;
        return 1000.0 / rate / mUpdateMultiplier;
    }
    return mFrameTime / mUpdateMultiplier;
}

double FrameClock::UpdatesPerStep(bool vsyncUpdates) const
{
    if (vsyncUpdates) {
        int32_t rate = mSyncRefreshRate > 0 ? mSyncRefreshRate : kDefaultRefreshRate;
        // Rounded through single precision, as the step's fraction always was.
        return double(float(1000.0 / (double(mFrameTime) * rate)));
    }
    return 1.0;
}

void FrameClock::AccumulateElapsedTime()
{
    uint32_t now = Now();
    if (mLastTimeCheck == 0) {
        mLastTimeCheck = now;
        return;
    }
    mPendingTime = std::min(mPendingTime + double(uint32_t(now - mLastTimeCheck)), kMaxPendingMs);
    mLastTimeCheck = now;
}

void FrameClock::Reset()
{
    mPendingTime = 0.0;
    mLastTimeCheck = Now();
}

bool FrameClock::DrawIsDue(double step, bool vsyncPacing, bool loaded)
{
    ++mUpdatesSinceDraw;
    // The catch-up cap: ten updates per draw at normal speed, more when the game runs faster.
    if (mUpdatesSinceDraw >= int32_t(std::ceil(mUpdateMultiplier * kUpdatesPerDrawAtNormalSpeed)) && loaded)
        return true;
    // Paced by refreshes, an update waits only while a draw is pending.
    if (vsyncPacing)
        return mHasPendingDraw && double(int32_t(step * kVSyncDueShare)) > mPendingTime;
    return step > mPendingTime;
}

void FrameClock::CheckVSyncPacing(uint32_t t)
{
    if (mUpdateMultiplier != 1.0 || mFrameTime <= 0)
        return;
    // Once per second's worth of updates: a second that passed in less than the strike window
    // means the updates did not wait for refreshes.
    if (++mVSyncBrokenTestUpdates < (mFrameTime + 999) / mFrameTime)
        return;
    if (uint32_t(t - mVSyncBrokenTestStartTick) > kVSyncStrikeWindowMs)
        mVSyncBrokenCount = 0;
    else if (++mVSyncBrokenCount >= kVSyncStrikesToGiveUp)
        mVSyncBroken = true;
    mVSyncBrokenTestStartTick = t;
    mVSyncBrokenTestUpdates = 0;
}

void FrameClock::StepDone(double step, bool vsyncPacing)
{
    if (vsyncPacing)
        mPendingTime = std::max(0.0, mPendingTime - step - kVSyncStepSlackMs);
    else
        mPendingTime -= step;
}

bool FrameClock::ShouldPresent(bool drew, uint32_t now) const
{
    if (int32_t(now - mNextDrawTime) < 0)
        return false;
    return drew || uint32_t(now - mLastPresentTime) >= kIdlePresentMs || mForcePresent;
}

void FrameClock::ScheduleNextDraw(bool loading, uint32_t drawStart)
{
    if (!loading) {
        mNextDrawTime = Now();
        return;
    }
    uint32_t end = Now();
    uint32_t next = mNextDrawTime + std::max<uint32_t>(end - drawStart, kLoadingFrameFloorMs) + kLoadingFrameGapMs;
    mNextDrawTime = int32_t(next - end) > 0 ? next : end;
}

void FrameClock::WaitForRefresh(uint32_t msPerRefresh)
{
    uint32_t since = Now() - mLastPresentTime;
    if (since < msPerRefresh)
        Sleep(msPerRefresh - since);
}

} // namespace Kivo
