/*
 * Exercises demo playback controls on the test application. Single keys change speed, pause and
 * jump targets, and typed times and marker lists pick updates counted back from the demo's total.
 * A sound toggle saves and restores both volumes. Fast-forward and single stepping run the loop
 * over a small key stream, and the screensaver and dialog paths are driven through real window
 * messages. The fixture starts playback with 60000 total updates, and Keys feeds characters one at
 * a time to the playback key handler.
 */
#include "AppTestSupport.h"

#include "engine/app/DemoControlDialog.h"
#include "engine/app/ScreensaverFilter.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

using qvtest::TestApp;
using namespace plat;

namespace {

class DemoControlsTest : public ::testing::Test {
protected:
    DemoControlsTest()
    {
        app.Demo().SetPlaying(true);
        app.Demo().SetTotalUpdates(60000);
    }
    void Keys(const std::string& chars)
    {
        for (char c : chars)
            app.HandleDemoPlaybackChar(c);
    }
    qvtest::UserFolders folders;
    TestApp app;
};

// A stream of key presses every 5 updates, ending at update 50.
Kivo::Buffer KeyStream()
{
    // Each record is a 4-bit update delta of 5, a 0 bit, the 5-bit code 3 and an 8-bit key. The
    // ten records therefore land at updates 5, 10, … 50 with keys 'A' to 'J'.
    Kivo::Buffer b;
    for (int i = 0; i < 10; ++i) {
        b.WriteBits(5, 4);
        b.WriteBits(0, 1);
        b.WriteBits(3, 5);
        b.WriteBits(uint32_t('A' + i), 8);
    }
    Kivo::Buffer file;
    // Only the written bytes are copied into a fresh buffer, which is returned as the demo's
    // stream.
    file.SetData(b.GetBytes(), b.GetDataLen());
    return file;
}

} // namespace

TEST_F(DemoControlsTest, KeysSetSpeedPauseAndJumpTargets)
{
    // Each '+' multiplies the speed by 1.5, so 1.5^3 = 3.375. One '-' divides back to 2.25, and
    // '=' resets it to 1.
    Keys("+++");
    EXPECT_DOUBLE_EQ(app.Clock().UpdateMultiplier(), 3.375);
    Keys("-");
    EXPECT_DOUBLE_EQ(app.Clock().UpdateMultiplier(), 2.25);
    Keys("=");
    EXPECT_DOUBLE_EQ(app.Clock().UpdateMultiplier(), 1.0);
    Keys("p");
    EXPECT_TRUE(app.Clock().IsPaused());
    Keys("P");
    EXPECT_FALSE(app.Clock().IsPaused());

    // '0' targets the end. '4' to '7' target 80%, 85%, 90% and 95% of 60000, and '8' and '9'
    // target 1000 and 500 updates before the end.
    const std::pair<char, int32_t> jumps[] = {{'0', 60000}, {'4', 48000}, {'5', 51000}, {'6', 54000},
                                              {'7', 57000}, {'8', 59000}, {'9', 59500}};
    for (const auto& j : jumps) {
        Keys(std::string(1, j.first));
        EXPECT_EQ(app.Demo().JumpTarget(), j.second) << j.first;
    }
    Keys("m");
    EXPECT_TRUE(app.Demo().RunsToNextMarker());
    app.Clock().SetUpdateCount(77);
    // Targets the update after the current one, 77 + 1 = 78, and asks for that frame to be drawn.
    Keys("n");
    EXPECT_EQ(app.Demo().JumpTarget(), 78);
    EXPECT_TRUE(app.Demo().DrawOnce());
    // Neither 'x' nor 'Q' moves the target off 78.
    Keys("xQ");
    EXPECT_EQ(app.Demo().JumpTarget(), 78);
}

TEST_F(DemoControlsTest, JumpToTimeAndMarkersCountBackFromTheEnd)
{
    // The text is read as s, m:s or h:m:s, at 100 updates a second plus 100, counted back from the
    // total. For example, '1:30' is 90 s, giving 9000 + 100 = 9100 before 60000. Empty or
    // unreadable text counts as 0 s.
    const std::pair<const char*, int32_t> typed[] = {
        {"2", 60000 - 300}, {"1:30", 60000 - 9100}, {"1:02:03", 60000 - 372400},
        {"", 60000 - 100},  {"abc", 60000 - 100},
    };
    for (const auto& t : typed) {
        app.JumpToDemoTime(t.first);
        EXPECT_EQ(app.Demo().JumpTarget(), t.second) << t.first;
    }
    // Times of days of play stay exact.
    app.Demo().SetTotalUpdates(2000000000);
    // 5000 h is 18,000,000 s, which gives 1,800,000,000 + 100 updates back from the total.
    app.JumpToDemoTime("5000:00:00");
    EXPECT_EQ(app.Demo().JumpTarget(), 2000000000 - 1800000100);

    app.Demo().SetTotalUpdates(60000);
    app.Demo().SetMarkers({{"intro", 100}, {"boss", 54000}, {"end", 59999}});
    app.Clock().SetUpdateCount(100);
    // Only markers after the current update 100 are listed, so 'intro' at 100 is left out.
    auto ahead = app.DemoMarkersAhead();
    ASSERT_EQ(ahead.size(), 2u);
    // Each label shows the time from the marker to the end: 60000 − 54000 = 6000 updates, or 60 s.
    EXPECT_EQ(ahead[0].first, "boss (00:01:00)");
    EXPECT_EQ(ahead[0].second, 54000);
    EXPECT_EQ(ahead[1].first, "end (00:00:00)");
    EXPECT_EQ(app.DemoTimeLeftText(0), "00:10:00");
    app.Demo().SetTotalUpdates(400000);
    // 400000 − 40000 = 360000 updates, or 3600 s.
    EXPECT_EQ(app.DemoTimeLeftText(40000), "01:00:00");

    // The dialogs: arrows pick a marker, typing builds the time.
    Kivo::DemoControlDialog list(ahead);
    // Two downs from the first entry reach 'end'. Up goes back to 'boss' before Return confirms
    // with ID_OK.
    list.OnKeyPressed(VK_DOWN);
    list.OnKeyPressed(VK_DOWN);
    EXPECT_EQ(list.SelectedUpdate(), 59999);
    list.OnKeyPressed(VK_UP);
    list.OnKeyPressed(VK_RETURN);
    EXPECT_EQ(list.SelectedUpdate(), 54000);
    EXPECT_EQ(list.result, Kivo::Dialog::ID_OK);
    // An empty list selects nothing and reports -1.
    EXPECT_EQ(Kivo::DemoControlDialog(std::vector<std::pair<std::string, int32_t>>()).SelectedUpdate(), -1);
    // Starts from '1:'. The 'x' is not accepted and backspace drops the '0', so the text becomes
    // '1:35'.
    Kivo::DemoControlDialog time("1:");
    for (char c : std::string("3x0"))
        time.OnCharTyped(c);
    time.OnKeyPressed(VK_BACK);
    time.OnCharTyped('5');
    EXPECT_EQ(time.TypedText(), "1:35");
    time.OnKeyPressed(VK_ESCAPE);
    EXPECT_EQ(time.result, Kivo::Dialog::ID_CANCEL);
}

TEST_F(DemoControlsTest, SoundToggleRemembersBothVolumes)
{
    app.Volumes().SetMusic(0.5, nullptr);
    app.Volumes().SetSfx(0.25, nullptr);
    // The first 's' mutes both volumes, and the second restores the values saved at muting.
    Keys("s");
    EXPECT_EQ(app.GetMusicVolume(), 0.0);
    EXPECT_EQ(app.GetSfxVolume(), 0.0);
    Keys("s");
    EXPECT_EQ(app.GetMusicVolume(), 0.5);
    EXPECT_EQ(app.GetSfxVolume(), 0.25);

    // A fresh app with both volumes already at 0 stays silent after the toggle.
    TestApp fresh;
    fresh.Demo().SetPlaying(true);
    fresh.SetMusicVolume(0.0);
    fresh.SetSfxVolume(0.0);
    fresh.HandleDemoPlaybackChar('S');
    EXPECT_EQ(fresh.GetMusicVolume(), 0.0);
    EXPECT_EQ(fresh.GetSfxVolume(), 0.0);
}

TEST_F(DemoControlsTest, FastForwardReachesItsTargetMutedAndEndsWithTheStream)
{
    app.Demo().Stream() = KeyStream();
    app.mLoaded = true;
    // Update 23 lies past the fourth record, 'D' at update 20, so that key is replayed on the way.
    app.Demo().SetJumpTarget(23);
    app.PumpOnce(nullptr); // message pass
    app.PumpOnce(nullptr); // the fast-forward runs in the frame pass
    EXPECT_EQ(app.Clock().UpdateCount(), 23);
    // Once the target is reached, the fast-forward mute is lifted and no auto-mute stays counted.
    EXPECT_FALSE(app.Demo().IsFastForwardMuted());
    EXPECT_EQ(app.Volumes().AutoMuteCount(), 0);
    EXPECT_TRUE(app.GetWidgetManager()->keyDown[int('D')]); // replayed at update 20

    // 'N' while paused: exactly one update, drawn, with the sound on.
    app.Clock().SetPaused(true);
    app.events.clear();
    app.HandleDemoPlaybackChar('n');
    app.Clock().SetState(Kivo::LoopState(1));
    app.PumpOnce(nullptr);
    EXPECT_EQ(app.Clock().UpdateCount(), 24);
    EXPECT_EQ(app.events, "UD");
    EXPECT_EQ(app.Volumes().AutoMuteCount(), 0);
    app.Clock().SetState(Kivo::LoopState(1));
    app.PumpOnce(nullptr);
    // A second pass while still paused must not advance past 24.
    EXPECT_EQ(app.Clock().UpdateCount(), 24);
    app.Clock().SetPaused(false);

    // Run to the end: updates stop at the last record and the fast-forward gives up.
    app.HandleDemoPlaybackChar('m');
    // No markers are set, so 'm' runs until the stream's last record at update 50 ('J'). The
    // 50-pass bound keeps a failure from hanging the test.
    for (int i = 0; i < 50 && app.Demo().RunsToNextMarker(); ++i)
        app.PumpOnce(nullptr);
    EXPECT_FALSE(app.Demo().RunsToNextMarker());
    EXPECT_EQ(app.Clock().UpdateCount(), 50);
    EXPECT_EQ(app.Volumes().AutoMuteCount(), 0);
    EXPECT_TRUE(app.GetWidgetManager()->keyDown[int('J')]);
    // And normal pacing holds there too, with the loop still pumping.
    app.RunUntil(app.fakeNow + 500);
    EXPECT_EQ(app.Clock().UpdateCount(), 50);
}

// In screensaver mode the first three pointer moves are forgiven; the fourth closes.
TEST(ScreensaverTest, MovesAndKeysEndTheScreensaver)
{
    qvtest::UserFolders folders;
    // Reset before and after, so no earlier move count affects this test and none carries into
    // later tests.
    Kivo::ResetScreensaverFilter();
    TestApp app;
    app.mScreensaverMode = true;
    app.Initialize();
    ASSERT_TRUE(app.mInitialized);
    // Calls WindowProc directly, so each message's return value can be checked without queuing it.
    auto send = [&](uint32_t m, uintptr_t w, intptr_t l) {
        return Kivo::KivoAppBase::WindowProc(app.GetMainWindow(), m, w, l);
    };
    app.Messages().Clear();
    for (int i = 1; i <= 3; ++i) {
        send(WM_MOUSEMOVE, 0, MakeLParam(300 + i, 200));
        EXPECT_TRUE(app.Messages().Pending().empty()) << i;
    }
    EXPECT_EQ(send(WM_SYSCOMMAND, 0xF060, 0), 0); // SC_CLOSE is swallowed
    send(WM_MOUSEMOVE, 0, MakeLParam(310, 200));
    EXPECT_EQ(app.Messages().Pending().size(), 1u); // the fourth move goes through, and closes
    // Gives the close posted by the fourth move up to 20 passes to take effect.
    for (int i = 0; i < 20 && !app.IsShuttingDown(); ++i)
        app.PumpOnce(nullptr);
    EXPECT_TRUE(app.IsShuttingDown());
    EXPECT_TRUE(app.Demo().IsCloseRequested());
    Kivo::ResetScreensaverFilter();
}

// The playback dialogs take the real keys while open, hold playback still, and remember the
// time typed for the next time.
TEST(DemoDialogTest, JumpToTimeAndMarkerListTakeRealKeys)
{
    qvtest::UserFolders folders;
    TestApp app;
    app.Initialize();
    ASSERT_TRUE(app.mInitialized);
    app.Demo().SetPlaying(true);
    app.mRunning = true;
    app.Demo().SetTotalUpdates(60000);
    app.Messages().Clear();
    // Messages are queued to the main window and reach the app only when the loop or an open
    // dialog pumps them.
    auto post = [&](uint32_t m, uintptr_t w) { PostMessage(app.GetMainWindow(), m, w, 0); };
    post(WM_CHAR, 'j'); // opens the dialog from the playback keys
    post(WM_CHAR, '1');
    post(WM_CHAR, ':');
    post(WM_CHAR, '3');
    post(WM_CHAR, '0');
    post(WM_KEYDOWN, VK_RETURN);
    // Pumps until Return in the dialog sets a target, for at most 20 passes.
    for (int i = 0; i < 20 && app.Demo().JumpTarget() == 0; ++i)
        app.PumpOnce(nullptr);
    // '1:30' gives 60000 − 9100, and the dialog has closed without leaving playback paused.
    EXPECT_EQ(app.Demo().JumpTarget(), 60000 - 9100);
    EXPECT_FALSE(app.Clock().IsPaused());
    EXPECT_EQ(app.CountDialogs(), 0);
    std::string stored;
    app.Demo().SetPlaying(false); // read past the demo
    EXPECT_TRUE(app.ReadRegistryText("DemoJumpTime", stored));
    EXPECT_EQ(stored, "1:30");
    app.Demo().SetPlaying(true);

    app.Demo().SetMarkers({{"a", 100}, {"b", 200}});
    // Keys are posted before the call because the dialog reads them from the queue while it is
    // open. Down then Return picks 'b' at 200.
    post(WM_KEYDOWN, VK_DOWN);
    post(WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(app.ShowMarkerListDialog(), Kivo::Dialog::ID_OK);
    EXPECT_EQ(app.Demo().JumpTarget(), 200);
    post(WM_KEYDOWN, VK_ESCAPE);
    // Escape cancels, and the target stays at 200.
    EXPECT_EQ(app.ShowMarkerListDialog(), Kivo::Dialog::ID_CANCEL);
    EXPECT_EQ(app.Demo().JumpTarget(), 200);

    // A paused loop keeps pumping messages, so the key that ends the pause arrives.
    post(WM_CHAR, 'p');
    // Pumps until the first 'p' pauses, with a bound of 10 passes.
    for (int i = 0; i < 10 && !app.Clock().IsPaused(); ++i)
        app.PumpOnce(nullptr);
    ASSERT_TRUE(app.Clock().IsPaused());
    post(WM_CHAR, 'p');
    for (int i = 0; i < 10 && app.Clock().IsPaused(); ++i)
        app.PumpOnce(nullptr);
    EXPECT_FALSE(app.Clock().IsPaused());
}
