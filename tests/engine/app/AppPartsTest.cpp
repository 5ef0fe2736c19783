// The application's parts, each built alone: no window, no application object.
#include "AppTestSupport.h"

#include "engine/app/AppSettings.h"
#include "engine/app/DemoSession.h"
#include "engine/app/DialogStack.h"
#include "engine/app/FrameClock.h"
#include "engine/app/MessageRouter.h"
#include "engine/app/VolumeControl.h"
#include "engine/sound/MusicInterface.h"
#include "engine/widgets/Dialog.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/registry/RegistryStore.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kivo;

namespace {

struct FakeTime {
    uint32_t now = 1000;
    uint32_t slept = 0;
    void Attach(FrameClock& clock)
    {
        clock.SetClock([this] { return now; });
        clock.SetSleep([this](uint32_t ms) {
            slept += ms;
            now += ms;
        });
    }
};

class MusicProbe : public MusicInterface {
public:
    void SetVolume(double v) override { last = v; }
    double last = -1;
};

} // namespace

// ---------------------------------------------------------------- frame clock

TEST(FrameClock, BacklogStartsAtTheFirstLookAndIsCapped)
{
    FrameClock clock;
    FakeTime time;
    time.Attach(clock);
    clock.AccumulateElapsedTime(); // starts the clock, owes nothing
    EXPECT_EQ(clock.PendingTime(), 0.0);
    time.now += 35;
    clock.AccumulateElapsedTime();
    EXPECT_EQ(clock.PendingTime(), 35.0);
    time.now += 5000;
    clock.AccumulateElapsedTime();
    EXPECT_EQ(clock.PendingTime(), FrameClock::kMaxPendingMs);
    clock.Reset();
    EXPECT_EQ(clock.PendingTime(), 0.0);
    // The millisecond clock wraps; differences still count forward.
    time.now = 0xFFFFFFF0u;
    clock.Reset();
    time.now = 0x10;
    clock.AccumulateElapsedTime();
    EXPECT_EQ(clock.PendingTime(), 32.0);
}

TEST(FrameClock, StepsFollowTheSpeedOrTheRefreshRate)
{
    struct Case {
        bool vsync;
        int32_t frameTime, rate;
        double multiplier;
        double step, perStep;
    } cases[] = {
        {false, 10, 60, 1.0, 10.0, 1.0},
        {false, 10, 60, 2.0, 5.0, 1.0},
        {true, 10, 60, 1.0, 1000.0 / 60, double(float(1000.0 / 600))},
        {true, 10, 0, 1.0, 10.0, 1.0}, // no rate reported: 100 Hz
        {true, 10, -5, 0.5, 20.0, 1.0},
    };
    for (const Case& c : cases) {
        FrameClock clock;
        clock.SetFrameTime(c.frameTime);
        clock.SetSyncRefreshRate(c.rate);
        clock.SetUpdateMultiplier(c.multiplier);
        EXPECT_DOUBLE_EQ(clock.StepTime(c.vsync), c.step) << c.rate;
        EXPECT_EQ(clock.UpdatesPerStep(c.vsync), c.perStep) << c.rate;
    }
}

TEST(FrameClock, DrawsComeDueByTheCapOrTheBacklog)
{
    FrameClock clock;
    clock.SetPendingTime(100.0);
    // Ten updates per draw at normal speed once loading is done; none before.
    for (int i = 1; i < FrameClock::kUpdatesPerDrawAtNormalSpeed; ++i)
        EXPECT_FALSE(clock.DrawIsDue(10.0, false, true)) << i;
    EXPECT_TRUE(clock.DrawIsDue(10.0, false, true));
    EXPECT_FALSE(clock.DrawIsDue(10.0, false, false));
    clock.DrawOrSleepPass();
    // Less than a step owed: draw (or sleep) instead of updating.
    clock.SetPendingTime(9.5);
    EXPECT_TRUE(clock.DrawIsDue(10.0, false, true));
    // Paced by refreshes: with a draw pending, a refresh is due at three quarters of the step,
    // in whole milliseconds; without one the update always runs.
    clock.SetPendingTime(7.5);
    clock.SetPendingDraw(true);
    EXPECT_FALSE(clock.DrawIsDue(10.4, true, false));
    clock.SetPendingTime(6.5);
    EXPECT_TRUE(clock.DrawIsDue(10.4, true, false));
    clock.SetPendingDraw(false);
    EXPECT_FALSE(clock.DrawIsDue(10.4, true, false));
    EXPECT_EQ(clock.SleepOwed(10.0), 4);
    // Short of the step by less than a millisecond: a whole one is slept, the loop does not spin.
    clock.SetPendingTime(16.0);
    EXPECT_EQ(clock.SleepOwed(1000.0 / 60), 1);
    clock.SetPendingTime(10.0);
    EXPECT_EQ(clock.SleepOwed(10.0), 0);
}

TEST(FrameClock, ThreeFastSecondsSwitchVSyncPacingOff)
{
    FrameClock clock; // 10 ms updates: a check every 100 updates
    auto second = [&](uint32_t start, uint32_t length) {
        for (int i = 0; i < 100; ++i)
            clock.CheckVSyncPacing(start + length * uint32_t(i) / 100);
    };
    second(0, 1000);
    second(1000, 1000); // a slow second resets the strikes
    EXPECT_FALSE(clock.IsVSyncBroken());
    second(1700, 500);
    second(2200, 500);
    EXPECT_FALSE(clock.IsVSyncBroken());
    second(2700, 500);
    EXPECT_TRUE(clock.IsVSyncBroken());

    FrameClock fast;
    fast.SetUpdateMultiplier(2.0); // only normal speed counts
    for (int i = 0; i < 1000; ++i)
        fast.CheckVSyncPacing(uint32_t(i));
    EXPECT_FALSE(fast.IsVSyncBroken());
}

TEST(FrameClock, PresentsWaitForTheirTimeAndAreSpacedWhileLoading)
{
    FrameClock clock;
    FakeTime time;
    time.Attach(clock);
    clock.SetLastPresentTime(1000);
    clock.SetNextDrawTime(1000);
    EXPECT_FALSE(clock.ShouldPresent(false, 1500));
    EXPECT_TRUE(clock.ShouldPresent(true, 1500));
    EXPECT_TRUE(clock.ShouldPresent(false, 1000 + FrameClock::kIdlePresentMs));
    clock.SetForcePresent(true);
    EXPECT_TRUE(clock.ShouldPresent(false, 1500));
    clock.SetNextDrawTime(1600);
    EXPECT_FALSE(clock.ShouldPresent(true, 1500)); // not before the next draw time

    // A draw of 5 ms while loading: the next one comes 15 + 35 ms after the last due time.
    clock.SetNextDrawTime(1000);
    time.now = 1005;
    clock.ScheduleNextDraw(true, 1000);
    EXPECT_EQ(clock.NextDrawTime(), 1050u);
    // A draw that overran its slot is followed by the next at once.
    time.now = 1200;
    clock.ScheduleNextDraw(true, 1110);
    EXPECT_EQ(clock.NextDrawTime(), 1200u);
    clock.ScheduleNextDraw(false, 1200);
    EXPECT_EQ(clock.NextDrawTime(), 1200u);

    clock.SetLastPresentTime(1195);
    clock.WaitForRefresh(16);
    EXPECT_EQ(time.slept, 11u);
    clock.WaitForRefresh(16); // the period has passed
    EXPECT_EQ(time.slept, 11u);
}

// ---------------------------------------------------------------- demo session

TEST(DemoSession, RecordsCarryTheirUpdateAndLongGapsAreFilled)
{
    DemoSession rec;
    rec.WriteRecordCode(DemoRecordCode::KeyDown, 3);
    rec.Stream().WriteBits(65, 8);
    rec.WriteShortRecord(DemoShortCode::Button, 40); // 37 updates later: two idle records first
    rec.Stream().WriteBits(1, 1);
    rec.WriteRecordCode(DemoRecordCode::Close, 40);

    DemoSession play;
    play.Stream() = rec.Stream();
    play.Stream().SeekFront();
    EXPECT_FALSE(play.ReadRecordHeader(0)); // due at 3
    EXPECT_FALSE(play.ReadRecordHeader(2)); // still pending, read once
    ASSERT_TRUE(play.ReadRecordHeader(3));
    EXPECT_TRUE(play.RecordIs(DemoRecordCode::KeyDown));
    EXPECT_EQ(play.Stream().ReadBits(8), 65u);
    play.MarkRecordHandled();
    for (int32_t due : {18, 33}) {
        play.TakeRecord(due);
        EXPECT_TRUE(play.RecordIs(DemoRecordCode::Idle));
        EXPECT_EQ(play.NextEventUpdate(), due);
    }
    ASSERT_TRUE(play.ReadRecordHeader(40));
    EXPECT_TRUE(play.RecordIs(DemoShortCode::Button));
    EXPECT_FALSE(play.RecordIs(DemoRecordCode::KeyDown)); // short code 1 is no long code 1
    EXPECT_EQ(play.Stream().ReadBits(1), 1u);
    play.MarkRecordHandled();
    play.TakeRecord(40);
    EXPECT_TRUE(play.RecordIs(DemoRecordCode::Close));
    EXPECT_TRUE(play.IsExhausted());
}

TEST(DemoSession, ReadsNeverPassTheEndOfTheStream)
{
    DemoSession demo;
    demo.Stream().WriteLong(7);
    demo.Stream().SeekFront();
    Buffer out;
    out.WriteLong(99);
    demo.ReadBytes(1000, out);
    EXPECT_EQ(out.GetDataLen(), 4);
    demo.ReadBytes(-5, out);
    EXPECT_EQ(out.GetDataLen(), 0);
}

TEST(DemoSession, FilesRoundTripAndMissingOnesSayWhy)
{
    qvtest::TempDir dir;
    DemoSession rec;
    rec.SetFileName(dir.File("one.dmo"));
    rec.WriteRecordCode(DemoRecordCode::Activation, 2);
    rec.Stream().WriteBits(1, 1);
    ASSERT_TRUE(rec.Save(0xBEEF, "1.03", 77));

    DemoSession play;
    play.SetFileName(dir.File("one.dmo"));
    uint32_t seed = 0;
    std::string error;
    ASSERT_TRUE(play.Load("1.03", seed, error)) << error;
    EXPECT_EQ(seed, 0xBEEFu);
    EXPECT_EQ(play.TotalUpdates(), 77);
    ASSERT_TRUE(play.ReadRecordHeader(2));
    EXPECT_TRUE(play.RecordIs(DemoRecordCode::Activation));

    DemoSession missing;
    missing.SetFileName(dir.File("none.dmo"));
    EXPECT_FALSE(missing.Load("1.03", seed, error));
    EXPECT_NE(error.find("none.dmo"), std::string::npos);
}

// ---------------------------------------------------------------- dialogs

TEST(DialogStack, DialogsJoinAndLeaveTheTreeInOrder)
{
    WidgetManager widgets(nullptr);
    auto* plain = new Dialog(nullptr, nullptr, 7, false, "plain", "", "", 0);
    auto* modal = new Dialog(nullptr, nullptr, 8, true, "modal", "", "", 0);
    {
        DialogStack dialogs(widgets);
        EXPECT_FALSE(dialogs.Add(7, plain));
        EXPECT_TRUE(dialogs.Add(8, modal));
        EXPECT_EQ(dialogs.Count(), 2);
        EXPECT_EQ(dialogs.Find(8), modal);
        EXPECT_EQ(widgets.modalWidget, modal);
        EXPECT_TRUE(widgets.HasChild(plain));

        // Taken out but left in the tree, then out of it; modal until told otherwise.
        EXPECT_EQ(dialogs.Remove(8, false), modal);
        EXPECT_TRUE(widgets.HasChild(modal));
        EXPECT_EQ(widgets.modalWidget, modal);
        dialogs.EndModal(modal);
        EXPECT_EQ(widgets.modalWidget, nullptr);
        widgets.DetachChild(modal);
        delete modal;
        EXPECT_EQ(dialogs.Remove(8, true), nullptr);
        EXPECT_EQ(dialogs.Count(), 1);
        // The one still open goes with the stack.
    }
    EXPECT_FALSE(widgets.HasChild(plain));
}

// ---------------------------------------------------------------- volumes

TEST(VolumeControl, MutesStackAndTheStoredVolumesStay)
{
    VolumeControl volumes;
    MusicProbe music;
    volumes.SetMusic(0.6, &music);
    EXPECT_EQ(music.last, 0.6);
    volumes.PushMute(true);  // lost focus
    volumes.PushMute(false); // the user's
    volumes.SetMusic(0.4, &music);
    EXPECT_EQ(music.last, 0.0);
    EXPECT_EQ(volumes.Music(), 0.4);
    EXPECT_TRUE(volumes.IsMutedByUser());
    volumes.PopMute(false);
    EXPECT_TRUE(volumes.IsMuted());
    EXPECT_FALSE(volumes.IsMutedByUser());
    volumes.PopMute(true);
    volumes.PopMute(true); // one too many: ignored
    EXPECT_EQ(volumes.MuteCount(), 0);
    EXPECT_EQ(volumes.AutoMuteCount(), 0);
    volumes.SetMusic(volumes.Music(), &music);
    EXPECT_EQ(music.last, 0.4);

    for (int stored : {-3, 0, 1, 7}) {
        volumes.RestoreUserMute(stored);
        EXPECT_EQ(volumes.MuteCount(), stored > 0 ? 1 : 0) << stored;
    }
}

// ---------------------------------------------------------------- the message queue

TEST(MessageQueue, QueueRules)
{
    using namespace plat;
    MessageQueue queue;
    auto put = [&](uint32_t message) { return queue.Defer(Message{nullptr, message, 0, 0}); };
    EXPECT_TRUE(put(WM_TIMER));
    EXPECT_FALSE(put(WM_TIMER)); // a tick behind a tick adds nothing
    EXPECT_TRUE(put(WM_SYSCOLORCHANGE));
    EXPECT_TRUE(put(WM_KEYDOWN));
    EXPECT_TRUE(put(WM_DISPLAYCHANGE)); // waits for the change already queued
    EXPECT_TRUE(put(WM_TIMER));
    EXPECT_TRUE(put(WM_CLOSE));
    EXPECT_TRUE(put(WM_KEYUP)); // nothing joins behind a close
    std::vector<uint32_t> order;
    Message m;
    while (queue.TakeNext(m))
        order.push_back(m.message);
    EXPECT_EQ(order, (std::vector<uint32_t>{WM_TIMER, WM_SYSCOLORCHANGE, WM_KEYDOWN, WM_TIMER, WM_CLOSE}));
    EXPECT_FALSE(queue.TakeNext(m));

    EXPECT_TRUE(MessageQueue::IsQueued(WM_MOUSEMOVE));
    EXPECT_TRUE(MessageQueue::IsQueued(WM_MBUTTONUP));
    EXPECT_FALSE(MessageQueue::IsQueued(WM_PAINT));
    EXPECT_FALSE(MessageQueue::IsQueued(WM_SETCURSOR));
}

// ---------------------------------------------------------------- settings

TEST(AppSettings, ValuesLiveBelowTheRegistryKey)
{
    qvtest::UserFolders folders;
    std::string key;
    AppSettings settings(key);
    uint32_t type = 0, size = 4;
    char buffer[16];
    EXPECT_FALSE(settings.Write("A", plat::REG_DWORD, "abcd", 4)); // no key yet
    key = "Test Company\\Qvt\\";
    std::string keyPath, name;
    ASSERT_TRUE(settings.KeyPath("Test3D\\Version", keyPath, name));
    EXPECT_EQ(keyPath, "SOFTWARE\\Test Company\\Qvt\\Test3D");
    EXPECT_EQ(name, "Version");
    ASSERT_TRUE(settings.Write("Test3D\\Version", plat::REG_SZ, "v7", 3));
    ASSERT_TRUE(settings.Read(plat::HKEY_CURRENT_USER, "test3d\\version", type, buffer, size = sizeof buffer));
    EXPECT_EQ(type, plat::REG_SZ);
    EXPECT_EQ(std::string(buffer, size), std::string("v7", 3));
    // The same value straight from the store.
    ASSERT_TRUE(
        settings.Store()->ReadValue(plat::HKEY_CURRENT_USER, keyPath, "Version", type, buffer, size = sizeof buffer));
    settings.Erase("Test3D\\Version");
    EXPECT_FALSE(settings.Read(plat::HKEY_CURRENT_USER, "Test3D\\Version", type, buffer, size = sizeof buffer));
}
