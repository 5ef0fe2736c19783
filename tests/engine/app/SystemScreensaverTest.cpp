// The desktop's screensaver over a windowed game: the rules over an injected desktop, and the
// main loop standing still underneath it.
#include "AppTestSupport.h"

#include "engine/app/SystemScreensaver.h"
#include "engine/widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <algorithm>

using Kivo::SystemScreensaverWatch;

namespace {

// A desktop whose answers the test sets; answers false while absent.
struct FakeDesktop {
    bool present = true;
    plat::SystemScreensaverState state;
    int queries = 0;
    SystemScreensaverWatch::Source Source()
    {
        return [this](plat::SystemScreensaverState& out) {
            ++queries;
            out = state;
            return present;
        };
    }
};

plat::SystemScreensaverState Saver(int32_t timeoutSeconds, uint32_t idleMs, bool running = false)
{
    plat::SystemScreensaverState s;
    s.enabled = timeoutSeconds > 0;
    s.timeoutSeconds = timeoutSeconds;
    s.runningKnown = true;
    s.running = running;
    s.idleKnown = true;
    s.idleMs = idleMs;
    return s;
}

} // namespace

TEST(SystemScreensaver, StartsAtTheTimeoutLessTwoSecondsAndEndsWithInput)
{
    FakeDesktop desktop;
    SystemScreensaverWatch watch(desktop.Source());
    uint32_t lastInput = 0;
    struct Step {
        uint32_t now;
        plat::SystemScreensaverState state;
        bool redraw, running;
    } steps[] = {
        {100000, Saver(60, 57000), false, false},       {101000, Saver(60, 58001), false, true}, // past 60 - 2 seconds
        {102000, Saver(60, 0, true), false, true},      // showing: the game stays still
        {103000, Saver(60, 200, false), true, false},   // gone and the user is back: redraw
        {104000, Saver(60, 61000, false), false, true}, // idle again
        {105000, Saver(60, 62000, false), false, true}, // not showing, but still idle
    };
    for (const Step& s : steps) {
        desktop.state = s.state;
        EXPECT_EQ(watch.Check(s.now, lastInput), s.redraw) << s.now;
        EXPECT_EQ(watch.IsRunning(), s.running) << s.now;
        EXPECT_EQ(lastInput, s.now - s.state.idleMs) << s.now; // the desktop's idle time counts
    }
}

TEST(SystemScreensaver, SettingsAreReadEveryTenSeconds)
{
    FakeDesktop desktop;
    SystemScreensaverWatch watch(desktop.Source());
    uint32_t lastInput = 0;
    desktop.state = Saver(1, 1500); // the shortest timeout still waits a second
    watch.Check(5000, lastInput);
    EXPECT_TRUE(watch.IsRunning());
    // Switched off on the desktop: noticed at the next reading of the settings, not before.
    desktop.state = Saver(0, 30000);
    watch.Check(6000, lastInput);
    EXPECT_TRUE(watch.IsRunning());
    watch.Check(15001, lastInput);
    EXPECT_FALSE(watch.IsRunning());
    EXPECT_EQ(desktop.queries, 3);
}

TEST(SystemScreensaver, WithoutADesktopOrItsIdleTimeTheGameDecides)
{
    FakeDesktop none;
    none.present = false; // dummy driver, or Wayland without XWayland
    none.state = Saver(60, 999999, true);
    SystemScreensaverWatch watch(none.Source());
    uint32_t lastInput = 1;
    EXPECT_FALSE(watch.Check(500000, lastInput));
    EXPECT_FALSE(watch.IsRunning());
    EXPECT_EQ(lastInput, 1u);

    // A desktop that tells neither idle time nor state: the application's own last input counts,
    // and the saver is taken to be gone as soon as there is input again.
    FakeDesktop plain;
    plain.state.enabled = true;
    plain.state.timeoutSeconds = 10;
    SystemScreensaverWatch own(plain.Source());
    lastInput = 0;
    own.Check(8000, lastInput);
    EXPECT_FALSE(own.IsRunning());
    own.Check(8001, lastInput);
    EXPECT_TRUE(own.IsRunning());
    lastInput = 9000;
    EXPECT_TRUE(own.Check(9500, lastInput));
    EXPECT_FALSE(own.IsRunning());
}

TEST(SystemScreensaver, TheLoopStandsStillUnderneathAndRedrawsAfterwards)
{
    qvtest::UserFolders folders;
    qvtest::TestApp app;
    app.mLoaded = true;
    FakeDesktop desktop;
    desktop.state = Saver(60, 0);
    app.ScreensaverWatch().SetSource(desktop.Source());
    app.RunUntil(app.fakeNow + 2000);
    EXPECT_GT(app.Clock().UpdateCount(), 150);

    desktop.state = Saver(60, 59000);
    app.RunUntil(app.fakeNow + 1500); // the next check finds the user away
    const int32_t updates = app.Clock().UpdateCount();
    const int32_t draws = app.Clock().DrawCount();
    app.RunUntil(app.fakeNow + 5000);
    EXPECT_EQ(app.Clock().UpdateCount(), updates);
    EXPECT_EQ(app.Clock().DrawCount(), draws);

    desktop.state = Saver(60, 100);
    app.RunUntil(app.fakeNow + 1500);
    EXPECT_GT(app.Clock().UpdateCount(), updates);
    EXPECT_GT(app.Clock().DrawCount(), draws);

    // A game in full screen, or one that is the screensaver itself, never asks.
    app.Window().SetPhysWindowed(false);
    const int asked = desktop.queries;
    app.RunUntil(app.fakeNow + 3000);
    EXPECT_EQ(desktop.queries, asked);
}
