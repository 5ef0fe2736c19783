#pragma once
// Time and pacing of the main loop: the clock and sleep it runs on (tests inject their own), the
// loop's state, the backlog of real time that updates still owe, the fixed update length and
// game speed, the check that switches vsync pacing off when refreshes do not pace anything, the
// draw throttle while loading, and the run's counters. The application's loop asks it what is
// due; the updates and draws themselves stay the application's.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>

namespace Kivo {

// The state of one main-loop pass (the numbers are those of the debug displays and tests).
enum class LoopState : int32_t {
    PumpMessages = 0, // take window messages and one queued message
    MayUpdate = 1,    // run one update when it is due, else draw or sleep
    CatchUp = 2,      // run the fractional updates a vsync-paced step owes
    Done = 3,         // drew or slept; the next pass pumps messages again
};

class FrameClock {
public:
    // The longest backlog kept: a long stall is not caught up update by update.
    static constexpr double kMaxPendingMs = 200.0;
    // A present at least this often even when nothing changed.
    static constexpr uint32_t kIdlePresentMs = 1000;
    // While the loading thread runs: at most this share of a pass's time asleep, per pass.
    static constexpr int32_t kMaxLoadingYieldMs = 250;
    // While loading, frames are spaced at least kLoadingFrameFloorMs + kLoadingFrameGapMs apart.
    static constexpr uint32_t kLoadingFrameFloorMs = 15;
    static constexpr uint32_t kLoadingFrameGapMs = 35;
    // Vsync pacing counts a refresh as due once this share of the step has passed.
    static constexpr double kVSyncDueShare = 0.75;
    // What a vsync-paced step leaves of the backlog beyond the step itself.
    static constexpr double kVSyncStepSlackMs = 0.2;
    // A second of updates arriving faster than this counts as a strike against vsync pacing.
    static constexpr uint32_t kVSyncStrikeWindowMs = 800;
    static constexpr int32_t kVSyncStrikesToGiveUp = 3;
    // Draws happen at least once per this many updates at normal speed, once loading is done.
    static constexpr int32_t kUpdatesPerDrawAtNormalSpeed = 10;
    // A refresh rate the display did not report counts as this.
    static constexpr int32_t kDefaultRefreshRate = 100;

    FrameClock();

    // Time sources: milliseconds that wrap (compare by unsigned difference), and sleep.
    void SetClock(std::function<uint32_t()> clock) { mClock = std::move(clock); }
    void SetSleep(std::function<void(uint32_t)> sleep) { mSleep = std::move(sleep); }
    uint32_t Now() const { return mClock(); }
    void Sleep(uint32_t ms) { mSleep(ms); }

    // Update length and speed.
    int32_t FrameTime() const { return mFrameTime; }
    void SetFrameTime(int32_t ms) { mFrameTime = ms; }
    double UpdateMultiplier() const { return mUpdateMultiplier; }
    void SetUpdateMultiplier(double m) { mUpdateMultiplier = m; }
    bool IsPaused() const { return mPaused; }
    void SetPaused(bool paused) { mPaused = paused; }
    // Neither paused nor stopped by a speed of 0 or less.
    bool IsRunning() const { return !mPaused && mUpdateMultiplier > 0; }

    // The display's refresh rate, which vsync-driven updates are paced by.
    int32_t SyncRefreshRate() const { return mSyncRefreshRate; }
    void SetSyncRefreshRate(int32_t hz) { mSyncRefreshRate = hz; }
    // Milliseconds of one step, and the updates one step owes: by the refresh rate when updates
    // follow the refreshes, else one update of FrameTime at the game speed.
    double StepTime(bool vsyncUpdates) const;
    double UpdatesPerStep(bool vsyncUpdates) const;

    // The backlog of real time not yet covered by updates.
    double PendingTime() const { return mPendingTime; }
    void SetPendingTime(double ms) { mPendingTime = ms; }
    // Adds the real time since the last look, up to kMaxPendingMs.
    void AccumulateElapsedTime();
    // Drops the backlog and starts the clock afresh.
    void Reset();

    LoopState State() const { return mLoopState; }
    void SetState(LoopState state) { mLoopState = state; }
    // PumpOnce nesting (a modal dialog's loop runs one deeper).
    int32_t PumpDepth() const { return mPumpDepth; }
    int32_t& PumpDepthCounter() { return mPumpDepth; }
    // Debug stepping: 0 off, 1 run one update and draw, 2 hold still.
    int32_t SingleStepMode() const { return mSingleStepMode; }
    void SetSingleStepMode(int32_t mode) { mSingleStepMode = mode; }

    // A MayUpdate pass of the given step time: counts it, and tells whether the pass draws (or
    // sleeps) instead of updating. vsyncPacing: paced by refreshes this pass; loaded: loading
    // has completed.
    bool DrawIsDue(double step, bool vsyncPacing, bool loaded);
    // The check of a MayUpdate pass at time t that runs an update; it counts only at normal speed.
    void CheckVSyncPacing(uint32_t t);
    bool IsVSyncBroken() const { return mVSyncBroken; }
    void SetVSyncBroken() { mVSyncBroken = true; }
    // The fractional updates of a CatchUp pass: a step's worth is added; while one is owed it
    // runs and is then done.
    void AddFractionalUpdates(double updatesPerStep) { mUpdateAccumulator += updatesPerStep - 1; }
    bool OwesFractionalUpdate() const { return mUpdateAccumulator >= 1; }
    void FractionalUpdateDone() { mUpdateAccumulator -= 1; }
    // A CatchUp pass ran its step: the backlog shrinks by it.
    void StepDone(double step, bool vsyncPacing);
    // A draw-or-sleep pass: the sleep it owes in whole milliseconds (0 or less: none), rounded up:
    // a loop short of its step by a fraction of a millisecond sleeps instead of spinning (on a
    // clock that only sleeps move on, such as a test's game time, it would spin for ever).
    int32_t SleepOwed(double step) const { return int32_t(std::ceil(step - mPendingTime)); }
    void CountUpdateSinceDraw() { ++mUpdatesSinceDraw; }
    void DrawOrSleepPass() { mUpdatesSinceDraw = 0; }

    // Draw bookkeeping.
    bool HasPendingDraw() const { return mHasPendingDraw; }
    void SetPendingDraw(bool pending) { mHasPendingDraw = pending; }
    bool LastDrawSkipped() const { return mLastDrawSkipped; }
    void SetLastDrawSkipped(bool skipped) { mLastDrawSkipped = skipped; }
    bool ForcePresent() const { return mForcePresent; }
    void SetForcePresent(bool force) { mForcePresent = force; }
    uint32_t LastPresentTime() const { return mLastPresentTime; }
    void SetLastPresentTime(uint32_t t) { mLastPresentTime = t; }
    uint32_t NextDrawTime() const { return mNextDrawTime; }
    void SetNextDrawTime(uint32_t t) { mNextDrawTime = t; }
    // Whether a draw pass that started at now presents: something was drawn, or nothing has
    // been presented for a while, or a present is forced; never before the next draw time.
    bool ShouldPresent(bool drew, uint32_t now) const;
    // After a present: the next draw time, spaced out while the loading thread works.
    void ScheduleNextDraw(bool loading, uint32_t drawStart);
    // Sleep before a present so that presents stay one refresh period apart.
    void WaitForRefresh(uint32_t msPerRefresh);

    // Counters of the run.
    int32_t UpdateCount() const { return mUpdateCount; }
    void CountUpdate() { ++mUpdateCount; }
    // Places the run at an update (tests stand a demo at a given point of its stream).
    void SetUpdateCount(int32_t n) { mUpdateCount = n; }
    int32_t DrawCount() const { return mDrawCount; }
    void CountDraw() { ++mDrawCount; }
    int32_t SleepCount() const { return mSleepCount; }
    void CountSleep() { ++mSleepCount; }
    int32_t DrawTime() const { return mDrawTime; }
    void AddDrawTime(int32_t ms) { mDrawTime += ms; }
    int32_t ScreenBltTime() const { return mScreenBltTime; }
    void SetScreenBltTime(int32_t ms) { mScreenBltTime = ms; }
    int32_t PresentCount() const { return mPresentCount; }
    void CountPresent() { ++mPresentCount; }
    int32_t ChangedUpdateCount() const { return mChangedUpdateCount; }
    void CountChangedUpdate() { ++mChangedUpdateCount; }

private:
    std::function<uint32_t()> mClock;
    std::function<void(uint32_t)> mSleep;

    int32_t mFrameTime = 10;
    double mUpdateMultiplier = 1.0;
    bool mPaused = false;
    int32_t mSyncRefreshRate = kDefaultRefreshRate;
    double mPendingTime = 0.0;
    uint32_t mLastTimeCheck = 0; // 0: not started
    double mUpdateAccumulator = 0.0;
    LoopState mLoopState = LoopState::PumpMessages;
    int32_t mPumpDepth = 0;
    int32_t mUpdatesSinceDraw = 0;
    int32_t mSingleStepMode = 0;

    bool mVSyncBroken = false;
    int32_t mVSyncBrokenCount = 0;
    uint32_t mVSyncBrokenTestStartTick = 0;
    int32_t mVSyncBrokenTestUpdates = 0;

    bool mHasPendingDraw = true;
    bool mLastDrawSkipped = false;
    bool mForcePresent = false;
    uint32_t mLastPresentTime = 0;
    // The cursor thread reads it to space its presents.
    std::atomic<uint32_t> mNextDrawTime{0};

    int32_t mUpdateCount = 0;
    std::atomic<int32_t> mDrawCount{0};
    int32_t mSleepCount = 0;
    int32_t mDrawTime = 0;
    int32_t mScreenBltTime = 0;
    int32_t mPresentCount = 0;
    int32_t mChangedUpdateCount = 0;
};

} // namespace Kivo
