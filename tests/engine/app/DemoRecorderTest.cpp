#include "AppTestSupport.h"
#include "common/TestFiles.h"

#include "engine/app/DemoFile.h"
#include "engine/app/DemoHTTPLink.h"
#include "engine/widgets/WidgetManager.h"
#include "engine/widgets/WidgetTestSupport.h"
#include "platform/ui/MessageSink.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

using qvtest::TestApp;
using namespace plat;

namespace {

// The expected stream, written field by field as the format lays it out.
struct Bits {
    Kivo::Buffer b;
    Bits& operator()(uint32_t value, int count)
    {
        b.WriteBits(value, count);
        return *this;
    }
    Bits& Long(int delta, int code) { return (*this)(uint32_t(delta), 4)(0, 1)(uint32_t(code), 5); }
    Bits& Short(int delta, int code) { return (*this)(uint32_t(delta), 4)(1, 1)(uint32_t(code), 1); }
};

std::vector<uint8_t> BytesOf(const Kivo::Buffer& b)
{
    return b.GetBytes() ? std::vector<uint8_t>(b.GetBytes(), b.GetBytes() + b.GetDataLen()) : std::vector<uint8_t>();
}

void ExpectSameStream(const Kivo::Buffer& actual, const Bits& expected)
{
    EXPECT_EQ(actual.GetBitSize(), expected.b.GetBitSize());
    EXPECT_EQ(BytesOf(actual), BytesOf(expected.b));
}

Message Msg(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0)
{
    return Message{nullptr, message, wParam, lParam};
}

} // namespace

TEST(DemoRecorderTest, InputMessagesBecomeBitExactRecords)
{
    qvtest::UserFolders folders;
    TestApp app;
    app.Demo().SetRecording(true);
    Bits want;

    app.RecordDemoMessage(Msg(WM_KEYDOWN, 0x141)); // only the low 8 bits are kept
    want.Long(0, 3)(0x41, 8);
    app.RecordDemoMessage(Msg(WM_KEYUP, VK_RETURN));
    want.Long(0, 4)(VK_RETURN, 8);
    app.RecordDemoMessage(Msg(WM_CHAR, 0xE9));
    want.Long(0, 5)(0, 1)(0xE9, 8);

    // 40 updates later: two idle records carry the gap, the record itself delta 10.
    app.Clock().SetUpdateCount(40);
    app.RecordDemoMessage(Msg(WM_MOUSEMOVE, 0, MakeLParam(31, 0)));
    want.Long(15, 31).Long(15, 31).Short(10, 0)(31, 6)(0, 6);
    app.RecordDemoMessage(Msg(WM_MOUSEMOVE, 0, MakeLParam(62, 31))); // +31, +31
    want.Short(0, 0)(31, 6)(31, 6);
    app.RecordDemoMessage(Msg(WM_MOUSEMOVE, 0, MakeLParam(31, 0))); // -31, -31
    want.Short(0, 0)(uint32_t(-31), 6)(uint32_t(-31), 6);
    app.Clock().SetUpdateCount(41);
    app.RecordDemoMessage(Msg(WM_MOUSEMOVE, 0, MakeLParam(63, 0))); // +32: absolute
    want.Long(1, 0)(63, 12)(0, 12);
    // A button at the recorded position adds only its button record.
    app.RecordDemoMessage(Msg(WM_LBUTTONDOWN, 0, MakeLParam(63, 0)));
    want.Short(0, 1)(1, 1)(1, 3);
    app.RecordDemoMessage(Msg(WM_MBUTTONUP, 0, MakeLParam(63, 0)));
    want.Short(0, 1)(0, 1)(3, 3);
    app.RecordDemoMessage(Msg(WM_RBUTTONDBLCLK, 0, MakeLParam(63, 0)));
    want.Short(0, 1)(1, 1)(0b110, 3);
    // Positions outside 0..4095 are stored, and remembered, at the edge.
    app.RecordDemoMessage(Msg(WM_MOUSEMOVE, 0, MakeLParam(-20, 5000)));
    want.Long(0, 0)(0, 12)(4095, 12);
    EXPECT_EQ(app.Demo().MouseX(), 0);
    EXPECT_EQ(app.Demo().MouseY(), 4095);
    app.RecordDemoMessage(Msg(WM_MOUSEMOVE, 0, MakeLParam(-5, 4095)));
    app.RecordDemoMessage(Msg(WM_MOUSEWHEEL, uintptr_t(uint32_t(uint16_t(-240)) << 16)));
    want.Long(0, 21)(uint32_t(-2), 8);
    app.RecordDemoMessage(Msg(WM_SIZE, SIZE_MINIMIZED));
    want.Long(0, 2)(1, 8);
    // Activation and close records belong to the application's own windows only.
    Window* other = reinterpret_cast<Window*>(uintptr_t(0x10));
    app.RecordDemoMessage(Message{other, WM_ACTIVATEAPP, 1, 0});
    app.RecordDemoMessage(Message{other, WM_CLOSE, 0, 0});
    app.RecordDemoMessage(Msg(WM_TIMER));
    ExpectSameStream(app.Demo().Stream(), want);

    // Record sizes as the format promises: key 18 bits, relative move 18, button 10.
    TestApp sizes;
    sizes.Demo().SetRecording(true);
    sizes.RecordDemoMessage(Msg(WM_KEYDOWN, 'A'));
    EXPECT_EQ(sizes.Demo().Stream().GetBitSize(), 18);
    sizes.RecordDemoMessage(Msg(WM_MOUSEMOVE, 0, MakeLParam(3, 4)));
    EXPECT_EQ(sizes.Demo().Stream().GetBitSize(), 36);
    sizes.RecordDemoMessage(Msg(WM_LBUTTONUP, 0, MakeLParam(3, 4)));
    EXPECT_EQ(sizes.Demo().Stream().GetBitSize(), 46);
}

TEST(DemoRecorderTest, HeadersStayPendingUntilTheirUpdate)
{
    qvtest::UserFolders folders;
    TestApp app;
    app.Demo().SetPlaying(true);
    Bits s;
    s.Long(3, 9);
    app.Demo().Stream() = s.b;
    EXPECT_FALSE(app.ReadDemoRecordHeader());
    EXPECT_EQ(app.Demo().NextEventUpdate(), 3);
    app.Clock().SetUpdateCount(3);
    EXPECT_TRUE(app.ReadDemoRecordHeader()); // the same pending header, not a new one
    EXPECT_EQ(int(app.Demo().RecordCode()), 9);
    EXPECT_FALSE(app.Demo().RecordIsShort());
}

// The unused bits of the stream's last byte replay as one absolute move to (0, 0).
TEST(DemoRecorderTest, TrailingBitsReplayAsAMoveToTheOrigin)
{
    qvtest::UserFolders folders;
    TestApp app;
    qvtest::Log log;
    qvtest::RecWidget w(&log, "w", 0, 0, 800, 600);
    app.GetWidgetManager()->SetInputMapping(Kivo::TRect<int>(0, 0, 800, 600), Kivo::TRect<int>(0, 0, 800, 600));
    app.GetWidgetManager()->AttachChild(&w);
    app.Demo().SetPlaying(true);
    Bits s;
    s.Long(0, 0)(100, 12)(50, 12); // 34 bits: 6 unused bits follow in the file's last byte
    app.Demo().Stream().SetData(s.b.GetBytes(), s.b.GetDataLen());
    app.ProcessDemo();
    EXPECT_TRUE(app.Demo().Stream().AtEnd());
    EXPECT_EQ(app.Demo().MouseX(), 0);
    EXPECT_EQ(app.Demo().MouseY(), 0);
    EXPECT_EQ(qvtest::Join(log), "w:Enter w:Move(100,50) w:Move(0,0)");
    app.GetWidgetManager()->DetachChild(&w);
}

// Relative moves add up; however many a demo holds, the replayed pointer stays at coordinates a
// record can hold, as a recorded demo's never leaves them. 69 million moves of +31 would have
// taken it past the integer range.
TEST(DemoRecorderTest, ManyRelativeMovesKeepThePointerAtStoredCoordinates)
{
    qvtest::UserFolders folders;
    TestApp app;
    app.GetWidgetManager()->SetInputMapping(Kivo::TRect<int>(0, 0, 800, 600), Kivo::TRect<int>(0, 0, 800, 600));
    app.Demo().SetPlaying(true);
    Bits s;
    for (int i = 0; i < 200; ++i)
        s.Short(0, 0)(31, 6)(uint32_t(-32), 6);
    s.Short(0, 1)(1, 1)(1, 3); // a press where the moves ended
    for (int i = 0; i < 200; ++i)
        s.Short(i == 0 ? 1 : 0, 0)(uint32_t(-32), 6)(31, 6); // one update later, the other way
    s.Short(0, 1)(0, 1)(1, 3);
    app.Demo().Stream() = s.b;
    app.ProcessDemo();
    EXPECT_EQ(app.Demo().MouseX(), Kivo::DemoSession::kMaxCoordinate);
    EXPECT_EQ(app.Demo().MouseY(), 0);
    app.Clock().SetUpdateCount(1);
    app.ProcessDemo();
    EXPECT_TRUE(app.Demo().IsExhausted());
    EXPECT_EQ(app.Demo().MouseX(), 0);
    EXPECT_EQ(app.Demo().MouseY(), Kivo::DemoSession::kMaxCoordinate);
}

// The demo file: header fields, markers, and the error texts of damaged or foreign files.
TEST(DemoRecorderTest, DemoFileHeaderAndItsErrors)
{
    Kivo::DemoFile file;
    file.seed = 0xCAFEF00D;
    file.productVersion = "1.03";
    file.totalUpdates = 1234;
    file.stream.WriteBits(0x2AB, 10);
    std::vector<uint8_t> bytes = file.Serialize();
    const std::vector<uint8_t> header = {0x78, 0xEF, 0xBE, 0x42, 2, 0, 0, 0, 0x0D, 0xF0, 0xFE, 0xCA, 4, 0, '1',  '.',
                                         '0',  '3',  4,    0,    0, 0, 0, 0, 0,    0,    0xD2, 0x04, 0, 0, 0xAB, 0x02};
    EXPECT_EQ(bytes, header);

    Kivo::DemoFile back;
    std::string error;
    ASSERT_TRUE(back.Parse(bytes.data(), bytes.size(), "1.03", error)) << error;
    EXPECT_EQ(back.seed, 0xCAFEF00Du);
    EXPECT_EQ(back.totalUpdates, 1234);
    EXPECT_EQ(BytesOf(back.stream), (std::vector<uint8_t>{0xAB, 0x02}));

    EXPECT_FALSE(back.Parse(bytes.data(), bytes.size(), "1.04", error));
    EXPECT_EQ(error, "This demo file appears to be for '1.03'");

    auto rejects = [&](std::vector<uint8_t> b) {
        Kivo::DemoFile f;
        std::string e;
        bool ok = f.Parse(b.data(), b.size(), "1.03", e);
        return !ok && e == "Invalid demo file.";
    };
    std::vector<uint8_t> badMagic = bytes;
    badMagic[0] = 0x79;
    EXPECT_TRUE(rejects(badMagic));
    // Ends right after the total-updates field.
    EXPECT_TRUE(rejects(std::vector<uint8_t>(bytes.begin(), bytes.end() - 2)));
    EXPECT_TRUE(rejects(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10)));
    // A marker block size beyond the file, and a negative one.
    std::vector<uint8_t> bigBlock = bytes;
    bigBlock[18] = 0xFF;
    EXPECT_TRUE(rejects(bigBlock));
    bigBlock[21] = 0x80;
    EXPECT_TRUE(rejects(bigBlock));

    // Markers: a block claiming 3 but holding 2 is rejected; a complete one is read in order.
    Kivo::DemoFile marked = file;
    marked.markers = {{"start", 5}, {"boss", 900}};
    std::vector<uint8_t> withMarkers = marked.Serialize();
    ASSERT_TRUE(back.Parse(withMarkers.data(), withMarkers.size(), "1.03", error));
    ASSERT_EQ(back.markers.size(), 2u);
    EXPECT_EQ(back.markers[1].name, "boss");
    EXPECT_EQ(back.markers[1].update, 900);
    withMarkers[22] = 3;
    EXPECT_TRUE(rejects(withMarkers));

    // Version 1: no marker block at all.
    std::vector<uint8_t> v1(header.begin(), header.begin() + 18);
    v1[4] = 1;
    v1.insert(v1.end(), {0xD2, 0x04, 0, 0, 0x55});
    ASSERT_TRUE(back.Parse(v1.data(), v1.size(), "1.03", error)) << error;
    EXPECT_EQ(back.totalUpdates, 1234);
    EXPECT_EQ(BytesOf(back.stream), std::vector<uint8_t>{0x55});

    // A 300-byte version text: only 255 bytes are taken, the rest is read as the next fields.
    std::vector<uint8_t> longText(header.begin(), header.begin() + 12);
    longText.insert(longText.end(), {0x2C, 0x01});
    longText.insert(longText.end(), 300, 'v');
    longText.insert(longText.end(), 20, 0);
    EXPECT_FALSE(back.Parse(longText.data(), longText.size(), "1.03", error));
    EXPECT_EQ(error, "This demo file appears to be for '" + std::string(255, 'v') + "'");

    qvtest::TempDir tmp;
    EXPECT_FALSE(back.Load(tmp.File("none.dmo"), "1.03", error));
    EXPECT_EQ(error, "Demo file not found: " + tmp.File("none.dmo"));
    // A link planted at the demo's name is not followed.
    ASSERT_TRUE(file.Save(tmp.File("real.dmo")));
    ASSERT_EQ(::symlink(tmp.File("real.dmo").c_str(), tmp.File("link.dmo").c_str()), 0);
    EXPECT_FALSE(back.Load(tmp.File("link.dmo"), "1.03", error));
    EXPECT_TRUE(back.Load(tmp.File("real.dmo"), "1.03", error));
}

TEST(DemoRecorderTest, NumberedDemoFiles)
{
    qvtest::TempDir tmp;
    EXPECT_EQ(Kivo::FindLastDemoNumber("kivoapp", 3, true, tmp.Path()), 0);
    for (const char* name : {"kivoapp1.dmo", "kivoapp2.dmo", "kivoapp3.dmo", "kivoappx.dmo", "kivoapp.dmo"})
        tmp.Write(name, "x");
    EXPECT_EQ(Kivo::FindLastDemoNumber("kivoapp", 5, true, tmp.Path()), 3);
    EXPECT_TRUE(qvtest::Exists(tmp.File("kivoapp1.dmo")));
    EXPECT_EQ(Kivo::FindLastDemoNumber("kivoapp", 3, true, tmp.Path()), 3);
    EXPECT_FALSE(qvtest::Exists(tmp.File("kivoapp1.dmo")));
    EXPECT_TRUE(qvtest::Exists(tmp.File("kivoapp2.dmo")));
}

namespace {

// Runs loop passes until the application shuts down (or the clock passes the limit).
void RunToEnd(TestApp& app, uint32_t limit)
{
    while (!app.IsShuttingDown() && int32_t(app.fakeNow - limit) < 0)
        app.PumpOnce(nullptr);
}

void RunFor(TestApp& app, uint32_t ms)
{
    uint32_t end = app.fakeNow + ms;
    while (!app.IsShuttingDown() && int32_t(app.fakeNow - end) < 0)
        app.PumpOnce(nullptr);
}

std::string Events(const qvtest::Log& log)
{
    std::string s;
    for (const std::string& e : log)
        if (e != "w:Draw")
            s += e + " ";
    return s;
}

} // namespace

// A session of the real application object, driven through its message path, replays from its
// file into the same widget events in the same updates.
TEST(DemoRecorderTest, RecordedSessionReplaysIntoTheSameWidgetEvents)
{
    qvtest::UserFolders folders;
    qvtest::Log recorded, replayed;
    uint32_t seed = 0;
    int32_t updates = 0;
    {
        TestApp app;
        app.mCommandLineArgs = {"-record", "-demofile=session one.dmo"};
        app.Initialize();
        ASSERT_TRUE(app.Demo().IsRecording());
        qvtest::RecWidget w(&recorded, "w", 0, 0, 800, 600);
        app.GetWidgetManager()->AttachChild(&w);
        app.GetWidgetManager()->SetFocusedWidget(&w);
        app.mRunning = true;
        Window* win = app.GetMainWindow();
        struct Step {
            uint32_t message;
            uintptr_t wParam;
            intptr_t lParam;
            uint32_t waitMs;
        };
        const Step script[] = {
            {WM_MOUSEMOVE, 0, MakeLParam(100, 100), 30},
            {WM_MOUSEMOVE, 0, MakeLParam(110, 95), 0},
            {WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(110, 95), 20},
            {WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(140, 95), 0},
            {WM_LBUTTONUP, 0, MakeLParam(140, 95), 50},
            {WM_KEYDOWN, 'A', 0, 0},
            {WM_CHAR, 'a', 0, 10},
            {WM_KEYUP, 'A', 0, 400},
            {WM_MOUSEWHEEL, uintptr_t(uint32_t(uint16_t(-120)) << 16), MakeLParam(140, 95), 0},
            {WM_MOUSEMOVE, 0, MakeLParam(700, 500), 200},
            {WM_RBUTTONDOWN, MK_RBUTTON, MakeLParam(700, 500), 0},
            {WM_RBUTTONUP, 0, MakeLParam(700, 500), 60},
            {WM_CLOSE, 0, 0, 0},
        };
        for (const Step& s : script) {
            PostMessage(win, s.message, s.wParam, s.lParam);
            RunFor(app, s.waitMs + 10);
        }
        RunToEnd(app, app.fakeNow + 1000);
        ASSERT_TRUE(app.IsShuttingDown());
        app.GetWidgetManager()->DetachChild(&w);
        seed = app.mRandSeed;
        updates = app.Clock().UpdateCount();
        EXPECT_GT(updates, 60);
    }
    {
        TestApp app;
        app.fakeNow = 777777; // another clock, another seed: the file decides
        app.mCommandLineArgs = {"-play", "-demofile=session one.dmo"};
        app.Initialize();
        ASSERT_TRUE(app.Demo().IsPlaying());
        EXPECT_EQ(app.mRandSeed, seed);
        EXPECT_EQ(app.Demo().TotalUpdates(), updates);
        qvtest::RecWidget w(&replayed, "w", 0, 0, 800, 600);
        app.GetWidgetManager()->AttachChild(&w);
        app.GetWidgetManager()->SetFocusedWidget(&w);
        app.mRunning = true;
        // Real input is cut off while playing.
        PostMessage(app.GetMainWindow(), WM_KEYDOWN, 'Q', 0);
        RunToEnd(app, app.fakeNow + 5000);
        EXPECT_TRUE(app.IsShuttingDown());
        EXPECT_EQ(app.Clock().UpdateCount(), updates);
        app.GetWidgetManager()->DetachChild(&w);
    }
    EXPECT_NE(Events(recorded).find("w:Down(110,95)1 "), std::string::npos);
    EXPECT_EQ(Events(replayed), Events(recorded));
}

// Transfer results replay to the transfer they belong to; another transfer's record waits.
TEST(DemoRecorderTest, TransferRecordsReachTheirOwnTransfer)
{
    qvtest::UserFolders folders;
    TestApp app;
    app.Demo().SetRecording(true);
    Kivo::DemoHTTPLink recordLink(&app);
    Kivo::HTTPDemoLink* link = &recordLink;
    ASSERT_TRUE(link->IsRecordingDemo());
    app.Clock().SetUpdateCount(2);
    link->WriteTransferRecord(7, 2, "");
    app.Clock().SetUpdateCount(5);
    link->WriteTransferRecord(9, 0, "scores");
    Bits want;
    want.Long(2, 17)(7, 32)(2, 8)(0, 16).Long(3, 17)(9, 32)(0, 8)(6, 16);
    for (char c : std::string("scores"))
        want(uint8_t(c), 8);
    ExpectSameStream(app.Demo().Stream(), want);

    TestApp play;
    play.Demo().SetPlaying(true);
    play.Demo().Stream().SetData(app.Demo().Stream().GetBytes(), app.Demo().Stream().GetDataLen());
    Kivo::DemoHTTPLink playLink(&play);
    link = &playLink;
    int result = -1;
    std::string content;
    play.Clock().SetUpdateCount(2);
    EXPECT_FALSE(link->ReadTransferRecord(9, result, content)); // transfer 7's record stays pending
    EXPECT_TRUE(link->ReadTransferRecord(7, result, content));
    EXPECT_EQ(result, 2);
    EXPECT_FALSE(link->ReadTransferRecord(9, result, content)); // its record belongs to update 5
    play.Clock().SetUpdateCount(5);
    EXPECT_TRUE(link->ReadTransferRecord(9, result, content));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(content, "scores");
}

// Playback takes over from the loading thread in the update where the recording did, and a
// recorded refresh rate of 0 paces as 100 Hz.
TEST(DemoRecorderTest, LoadingCompletesInTheRecordedUpdate)
{
    qvtest::UserFolders folders;
    TestApp rec;
    rec.Demo().SetRecording(true);
    rec.mLoaded = false;
    for (int i = 0; i < 3; ++i)
        rec.StepUpdate();
    rec.SetLoadingThreadCompleted(true); // the loading thread finished during update 3
    rec.StepUpdate();
    EXPECT_TRUE(rec.mLoaded);
    rec.SetWindowed(true);
    rec.Clock().SetSyncRefreshRate(256); // stored in 8 bits: 0
    rec.RecordVideoMode();
    Bits want;
    want.Long(3, 9).Long(1, 23)(1, 8)(0, 8);
    ExpectSameStream(rec.Demo().Stream(), want);

    TestApp play;
    play.Demo().SetPlaying(true);
    play.mLoaded = false;
    play.SetLoadingThreadCompleted(true); // this time loading finished at once
    play.Demo().Stream().SetData(rec.Demo().Stream().GetBytes(), rec.Demo().Stream().GetDataLen());
    int loadedAt = -1;
    for (int pass = 0; pass < 10; ++pass) {
        play.ProcessDemo();
        if (play.mLoaded && loadedAt < 0)
            loadedAt = play.Clock().UpdateCount();
        play.StepUpdate();
        if (play.mLoaded && loadedAt < 0)
            loadedAt = play.Clock().UpdateCount() - 1;
    }
    EXPECT_EQ(loadedAt, 3);
    EXPECT_EQ(play.Clock().UpdateCount(), 4); // the stream ends after update 4's records
    EXPECT_EQ(play.Clock().SyncRefreshRate(), 100);
    EXPECT_TRUE(play.IsWindowed());
}

// A demo that cannot be played is reported at start and the run ends quietly.
TEST(DemoRecorderTest, AnUnplayableDemoEndsTheRunAtStart)
{
    qvtest::UserFolders folders;
    plat::MessageRecorder messages;
    TestApp app;
    app.mCommandLineArgs = {"-play", "-demofile=/nowhere/x.dmo"};
    try {
        app.Initialize();
        FAIL() << "the run goes on";
    } catch (const qvtest::ExitCalled& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_FALSE(app.Demo().IsPlaying());
    ASSERT_EQ(messages.Records().size(), 1u);
    EXPECT_EQ(messages.Records()[0].text, "Demo file not found: /nowhere/x.dmo");
}
