/*
 * Tests the main loop of TestApp under a fake clock. app.events records updates as 'U', draws as
 * 'D' and sleeps as 'S', so tests read the rhythm of passes directly. They cover stalls during and
 * after loading, the backlog cap, game speed, vsync pacing and its breakdown, pausing, shutdown
 * and fatal errors raised off the main thread, deferred widget deletion, and slower drawing of a
 * picture that does not change. Settle brings the loop to a known point, and EventsAfterStall then
 * jumps the fake clock to act as a stall.
 */
#include "AppTestSupport.h"

#include "engine/graphics/Color.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/ResourceManager.h"
#include "engine/widgets/Widget.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/window/Window.h"
#include "platform/ui/MessageSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

using qvtest::TestApp;

namespace {

class MainLoopTest : public ::testing::Test {
protected:
    qvtest::UserFolders folders;
    TestApp app;

    // Brings the loop to its steady idle rhythm and stops right after an update and its draw
    // pass, with nothing pending.
    void Settle()
    {
        app.RunUntil(app.fakeNow + 100);
        // Pumps until the last two events are an update and then a draw, so every test starts from
        // the same spot.
        while (app.events.size() < 2 || app.events.compare(app.events.size() - 2, 2, "UD") != 0)
            app.PumpOnce(nullptr);
        app.events.clear();
    }

    // Updates between the stall and the first draw or sleep, and the events up to the next sleep.
    std::string EventsAfterStall(uint32_t stallMs)
    {
        app.fakeNow += stallMs;
        app.events.clear();
        // Stops after the first pass that records a sleep, so the string holds the whole catch-up.
        while (std::count(app.events.begin(), app.events.end(), 'S') == 0)
            app.PumpOnce(nullptr);
        return app.events;
    }
};

int Count(const std::string& s, char c)
{
    return int(std::count(s.begin(), s.end(), c));
}

} // namespace

TEST_F(MainLoopTest, IdleSceneRunsHundredUpdatesASecondAndPresentsOnce)
{
    app.mLoaded = true;
    Settle();
    int32_t updates = app.Clock().UpdateCount();
    int32_t draws = app.Clock().DrawCount();
    app.RunUntil(app.fakeNow + 3000);
    // At 100 updates a second, 3000 ms gives about 300 updates.
    EXPECT_NEAR(app.Clock().UpdateCount() - updates, 300, 1);
    // Nothing changes on screen, so only the once-a-second present happens.
    EXPECT_NEAR(app.Clock().DrawCount() - draws, 3, 1);
}

TEST_F(MainLoopTest, StallWhileLoadingCatchesUpWithoutCap)
{
    Settle();
    // While loading, 150 ms is caught up as 15 updates before the first draw, with no cap.
    std::string e = EventsAfterStall(150);
    EXPECT_EQ(e.substr(0, 16), std::string(15, 'U') + "D") << e;
}

TEST_F(MainLoopTest, StallAfterLoadingDrawsAfterNineUpdates)
{
    app.mLoaded = true;
    Settle();
    std::string e = EventsAfterStall(150);
    // Once loaded, a draw comes after 9 updates and the rest of the 15 follow it.
    EXPECT_EQ(e.substr(0, 10), std::string(9, 'U') + "D") << e;
    EXPECT_EQ(Count(e, 'U'), 15) << e;
}

TEST_F(MainLoopTest, BacklogIsCutAt200ms)
{
    Settle();
    std::string e = EventsAfterStall(500);
    // 500 ms of backlog is cut to 200 ms, which is 20 updates, leaving at most one 10 ms step
    // pending.
    EXPECT_EQ(e.substr(0, 21), std::string(20, 'U') + "D") << e;
    EXPECT_LE(app.Clock().PendingTime(), 10.0);
}

TEST_F(MainLoopTest, FasterGameSpeedRaisesTheCap)
{
    app.mLoaded = true;
    app.Clock().SetUpdateMultiplier(2.0);
    Settle();
    std::string e = EventsAfterStall(150);
    // 150 ms at double speed is 30 updates; at most 19 run before a draw.
    EXPECT_EQ(e.substr(0, 20), std::string(19, 'U') + "D") << e;
}

TEST_F(MainLoopTest, VSyncPacingCarriesFractionalUpdates)
{
    app.mLoaded = true;
    app.SetVSyncUpdates(true);
    app.Window().SetPhysWindowed(false); // full screen
    app.Clock().SetSyncRefreshRate(60);
    app.alwaysPresent = true;
    // 60 refreshes cost 20 × 50 = 1000 ms, which should give about 100 updates, or five for every
    // three refreshes.
    uint32_t costs[3] = {17, 17, 16}; // 50 ms per three refreshes
    int refreshes = 0;
    app.events.clear();
    while (refreshes < 60) {
        size_t before = app.events.size();
        app.presentCost = costs[refreshes % 3];
        app.PumpOnce(nullptr);
        // A pass counts as a refresh when any draw shows up among the events it added.
        if (app.events.size() > before && app.events.back() == 'D')
            ++refreshes;
        else if (app.events.find('D', before) != std::string::npos)
            ++refreshes;
    }
    EXPECT_NEAR(Count(app.events, 'U'), 100, 2) << app.events;
    EXPECT_FALSE(app.Clock().IsVSyncBroken());
}

TEST_F(MainLoopTest, PresentsThatDoNotWaitSwitchVSyncPacingOff)
{
    app.mLoaded = true;
    app.SetVSyncUpdates(true);
    app.Window().SetPhysWindowed(false);
    app.Clock().SetSyncRefreshRate(60);
    app.alwaysPresent = true;
    // Presents that cost only 1 ms are far shorter than one 60 Hz refresh, so pacing should find
    // them not waiting.
    app.presentCost = 1;
    for (int i = 0; i < 5000 && !app.Clock().IsVSyncBroken(); ++i)
        app.PumpOnce(nullptr);
    EXPECT_TRUE(app.Clock().IsVSyncBroken());
    // Four checks of 100 paced updates each, the first only starting the count.
    EXPECT_LE(app.Clock().UpdateCount(), 700);
}

TEST_F(MainLoopTest, RefreshRateOfZeroCountsAsHundred)
{
    app.SetVSyncUpdates(true);
    // The test only checks that updates run and the pending time stays finite with a refresh rate
    // of 0.
    app.Clock().SetSyncRefreshRate(0);
    app.Window().SetPhysWindowed(false);
    app.mLoaded = true;
    app.alwaysPresent = true;
    app.presentCost = 10;
    for (int i = 0; i < 300; ++i)
        app.PumpOnce(nullptr);
    EXPECT_GT(app.Clock().UpdateCount(), 0);
    EXPECT_TRUE(std::isfinite(app.Clock().PendingTime()));
}

TEST_F(MainLoopTest, ShutdownUnwindsTheLoop)
{
    // After shutdown, PumpOnce and RunOneFrame return false, and a second Shutdown does not run
    // OnShutdown again.
    app.Shutdown();
    EXPECT_FALSE(app.PumpOnce(nullptr));
    EXPECT_FALSE(app.RunOneFrame());
    app.RunMainLoop(); // returns at once
    app.Shutdown();
    EXPECT_EQ(std::count(app.order.begin(), app.order.end(), "OnShutdown"), 1);
}

TEST_F(MainLoopTest, ShutdownFromAWorkerHappensAtTheNextPass)
{
    // A shutdown from another thread is only taken up when the main thread pumps.
    std::thread([&] { app.Shutdown(); }).join();
    EXPECT_FALSE(app.IsShuttingDown());
    app.PumpOnce(nullptr); // state 0
    app.PumpOnce(nullptr); // timing pass
    EXPECT_TRUE(app.IsShuttingDown());
}

TEST_F(MainLoopTest, FatalErrorFromAWorkerIsShownAndExitsOnTheMainThread)
{
    plat::MessageRecorder recorder;
    std::thread([&] {
        // The worker's fatal error is not shown on the worker thread. The next pumps show it under
        // "FATAL ERROR" and exit with code 1, which the test app throws as ExitCalled.
        app.GetResourceManager()->ParseResourcesFile("no\\such\\resources.xml");
        app.ReportResourceError(true);
    }).join();
    EXPECT_TRUE(recorder.Records().empty());
    try {
        app.PumpOnce(nullptr);
        app.PumpOnce(nullptr);
        FAIL() << "no exit";
    } catch (const qvtest::ExitCalled& e) {
        EXPECT_EQ(e.code, 1);
    }
    ASSERT_EQ(recorder.Records().size(), 1u);
    EXPECT_EQ(recorder.Records()[0].caption, "FATAL ERROR");
    EXPECT_NE(recorder.Records()[0].text.find("resources.xml"), std::string::npos);
}

namespace {

// Sets the caller's flag when it is destroyed, so the test can see the moment of deletion.
struct Tracked : Kivo::Widget {
    explicit Tracked(bool& gone) : mGone(gone) { }
    ~Tracked() override { mGone = true; }
    bool& mGone;
};

} // namespace

TEST_F(MainLoopTest, DeferredDeletionWaitsForItsLoopDepth)
{
    bool gone = false;
    app.Clock().PumpDepthCounter() = 2;
    app.DeleteWidgetLater(new Tracked(gone));
    app.Clock().PumpDepthCounter() = 3;
    // A widget queued at depth 2 survives a flush at depth 3 and goes at depth 2.
    app.FlushDeletedWidgets();
    EXPECT_FALSE(gone);
    app.Clock().PumpDepthCounter() = 2;
    app.FlushDeletedWidgets();
    EXPECT_TRUE(gone);

    bool outer = false;
    app.DeleteWidgetLater(new Tracked(outer));
    app.Clock().PumpDepthCounter() = 1;
    app.FlushDeletedWidgets();
    EXPECT_TRUE(outer);
    // The depth is put back to 0 so the fixture's app is not left inside a pump.
    app.Clock().PumpDepthCounter() = 0;
}

TEST_F(MainLoopTest, PausedLoopRunsNoUpdates)
{
    app.Clock().SetPaused(true);
    // While paused, no pass runs an update.
    app.RunUntil(app.fakeNow); // nothing due
    for (int i = 0; i < 50; ++i)
        app.PumpOnce(nullptr);
    EXPECT_EQ(app.Clock().UpdateCount(), 0);
}

TEST(MainLoopStillPicture, IsNotSentAgainAndIsDrawnLessUntilInputComes)
{
    qvtest::UserFolders folders;
    TestApp app;
    app.Initialize();
    ASSERT_TRUE(app.mInitialized);
    // A widget that asks to be drawn after every update, and always draws the same.
    struct Still : Kivo::Widget {
        int draws = 0;
        void Update() override { Invalidate(); }
        void Draw(Kivo::Graphics* g) override
        {
            ++draws;
            g->SetColor(Kivo::Color(10, 20, 30));
            g->FillRect(0, 0, width, height);
        }
    } still;
    still.SetBounds(0, 0, 800, 600);
    app.GetWidgetManager()->AttachChild(&still);
    // Each frame moves the fake clock 10 ms, then updates and draws the changed areas.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            app.fakeNow += 10;
            app.UpdateFrame();
            app.DrawChangedAreas();
        }
    };
    frames(1);
    const int shown = app.GetMainWindow()->PresentCount();
    frames(99);
    // Nothing new was shown after the first frame, and drawing slowed down after a while.
    EXPECT_EQ(app.GetMainWindow()->PresentCount(), shown);
    EXPECT_GE(still.draws, 30);
    // The upper bound works out to 31 + 7 + 2 = 40 draws over the 100 frames.
    EXPECT_LE(still.draws, 31 + 70 / 10 + 2);

    // Input: every frame is drawn again.
    app.Messages().WindowMessage(app.GetMainWindow(), plat::WM_MOUSEMOVE, 0, plat::MakeLParam(5, 5));
    // Processing the mouse move restores drawing on every frame.
    app.ProcessDeferredMessages(false);
    const int before = still.draws;
    frames(10);
    EXPECT_EQ(still.draws - before, 10);
    // still is a local that dies before app, so it must be detached first.
    app.GetWidgetManager()->DetachChild(&still);
}
