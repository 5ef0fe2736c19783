/*
 * Exercises the app's debugging aids on a test app in scratch user folders: numbered screenshots,
 * the HTML image dump, the crash-info text, the debug keys, and the FPS, mouse and demo-time
 * overlays drawn into the frame. HandleDebugKey reads modifiers from the widget manager's keyDown
 * array, so tests set Ctrl and Shift there before pressing a key. Message boxes are caught by a
 * MessageRecorder, and time moves only through fakeNow.
 */
#include "AppTestSupport.h"
#include "common/TestFiles.h"
#include "common/TestPictures.h"

#include "engine/app/PerfRecorder.h"
#include "engine/core/Paths.h"
#include "engine/core/Text.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/ImageLib.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/sys/ThreadInfo.h"
#include "platform/ui/MessageSink.h"
#include "platform/window/Messages.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using qvtest::TestApp;
using namespace plat;

namespace {

enum : int { VK_F2 = 0x71, VK_F3 = 0x72, VK_F11 = 0x7A };

// True when text begins with prefix; a text shorter than the prefix compares unequal and gives
// false.
bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

TEST(DiagnosticsTest, ScreenshotsTakeTheNextNumber)
{
    qvtest::UserFolders folders;
    TestApp app;
    app.Initialize();
    ASSERT_TRUE(app.mInitialized);
    const std::string shots = Kivo::GetAppDataDirectory() + "_screenshots/";
    Kivo::MakeDirectories(shots);
    // Only names of the form image<number>.png count. The highest here is 12, so the next shot is
    // image13, while image.png, imagex7.png and other99.png are passed over.
    for (const char* name : {"image5.png", "image12.png", "image.png", "imagex7.png", "other99.png"})
        std::fclose(std::fopen((shots + name).c_str(), "w"));
    app.HandleDebugKey(VK_F11);
    std::string png = qvtest::ReadFile(shots + "image13.png");
    ASSERT_GT(png.size(), 8u);
    // Bytes 1 to 3 of a PNG file's signature spell PNG.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    app.TakeScreenshot();
    EXPECT_TRUE(qvtest::Exists(shots + "image14.png"));
}

TEST(DiagnosticsTest, ImageDumpListsEveryImageLargestFirst)
{
    qvtest::UserFolders folders;
    Kivo::SetAppDataDirectory(folders.Tmp().Path() + "/");
    TestApp app;
    Kivo::MemoryImage small(&app), equalA(&app), equalB(&app), empty(&app), single(&app);
    // At 4 bytes a pixel the images take 400, 800, 800 and 4 bytes, plus 0 for the empty one,
    // giving the 2,004 total checked below.
    small.AssignBits(nullptr, 10, 10, true);
    small.mFilePath = "images\\small.png";
    equalA.AssignBits(nullptr, 20, 10, true);
    equalB.AssignBits(nullptr, 10, 20, true);
    single.AssignBits(nullptr, 1, 1, true);
    single.GetPixelBits()[0] = 0xFF00FF00;
    // A stale dump goes, links in it are not followed.
    const std::string dump = folders.Tmp().Path() + "/_dump/";
    Kivo::MakeDirectories(dump);
    folders.Tmp().Write("keep.txt", "keep");
    // The dump folder's old link must be removed as a link; the file it points at has to survive.
    ASSERT_EQ(::symlink(folders.Tmp().File("keep.txt").c_str(), (dump + "link").c_str()), 0);

    app.DumpImages();
    EXPECT_FALSE(qvtest::Exists(dump + "link"));
    EXPECT_EQ(folders.Tmp().Read("keep.txt"), "keep");
    std::string html = qvtest::ReadFile(dump + "imagelist.html");
    EXPECT_TRUE(StartsWith(html, "<HTML><BODY BGCOLOR=EEEEFF><CENTER><FONT SIZE=+2><B>"));
    EXPECT_NE(html.find("Total Image Allocation: 2,004 bytes<BR><TABLE BORDER=1 CELLSPACING=0 CELLPADDING=4>"),
              std::string::npos);
    EXPECT_NE(html.find("<TD ALIGN=RIGHT>10 x 10<BR>400 bytes</TD>\n<TD>mBits<BR>400</TD>\n<TD>&nbsp;</TD>\n"),
              std::string::npos);
    EXPECT_NE(html.find("<TD>images\\small.png</TD>"), std::string::npos);
    // Equal totals keep the set's order; the empty image comes last and gets no pictures.
    size_t a = html.find("20 x 10<BR>800"), b = html.find("10 x 20<BR>800"), s = html.find("10 x 10<BR>400");
    size_t one = html.find("1 x 1<BR>4 bytes"), zero = html.find("0 x 0<BR>0 bytes");
    ASSERT_NE(zero, std::string::npos);
    EXPECT_LT(std::min(a, b), s);
    // The two 800-byte images tie, so their relative order follows their addresses.
    EXPECT_EQ(a < b, &equalA < &equalB);
    EXPECT_LT(s, one);
    EXPECT_LT(one, zero);
    EXPECT_NE(html.find("<TR>\n<TD>Totals</TD>\n<TD>2,004</TD>\n<TD>2,004</TD>\n<TD>0</TD>"), std::string::npos);
    const std::string end = "</TR>\n</TABLE></CENTER></BODY></HTML>";
    EXPECT_EQ(html.substr(html.size() - end.size()), end);
    // Pictures are numbered by place in the sorted list: 0000 is an 800-byte image and 0003 the 1
    // x 1 one. The empty image at 0004 gets no picture.
    for (const char* f : {"img0000.png", "thumb0000.jpg", "img0003.png", "thumb0003.jpg"})
        EXPECT_TRUE(qvtest::Exists(dump + f)) << f;
    EXPECT_FALSE(qvtest::Exists(dump + "img0004.png"));
    Kivo::SetAppDataDirectory("");
}

TEST(DiagnosticsTest, CrashInfoNamesTheRun)
{
    qvtest::UserFolders folders;
    TestApp app;
    app.SetProductName("Quorvanta");
    app.SetProductVersion("1.03");
    // 3,723,000 ms after loading is 1 h 2 min 3 s. The extra 999 ms are dropped, so the text shows
    // 01:02:03.
    app.fakeNow = app.mTimeLoaded + 3723000 + 999;
    std::string text = app.GetCrashInfoText();
    EXPECT_EQ(text.substr(0, text.find("Primary ThreadId: ")),
              "Product: Quorvanta\r\nVersion: 1.03\r\nTime Loaded: 01:02:03\r\nFullscreen: No\r\n");
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // The main thread as the crash report's own lines name threads.
    EXPECT_EQ(text.substr(text.find("Primary ThreadId: ")),
              Kivo::FormatString("Primary ThreadId: %llX\r\n", (unsigned long long)plat::CurrentThreadId()));
    app.SetWindowed(false);
    EXPECT_NE(app.GetCrashInfoText().find("Fullscreen: Yes\r\n"), std::string::npos);
}

TEST(DiagnosticsTest, DebugKeys)
{
    qvtest::UserFolders folders;
    MessageRecorder messages;
    TestApp app;
    // Setting an entry here stands in for holding that key, since the debug handler reads
    // modifiers from this array.
    bool* held = app.GetWidgetManager()->keyDown;

    held[VK_CONTROL] = true;
    // Ctrl+F10 toggles the update multiplier between 0.25 and 1.0.
    EXPECT_TRUE(app.HandleDebugKey(VK_F10));
    EXPECT_EQ(app.Clock().UpdateMultiplier(), 0.25);
    EXPECT_TRUE(app.HandleDebugKey(VK_F10));
    EXPECT_EQ(app.Clock().UpdateMultiplier(), 1.0);
    held[VK_SHIFT] = true; // Ctrl is asked first
    app.HandleDebugKey(VK_F10);
    EXPECT_EQ(app.Clock().UpdateMultiplier(), 0.25);
    held[VK_CONTROL] = false;
    // Shift+F10 alone sets single-step mode 0, and plain F10 then sets it to 1.
    EXPECT_TRUE(app.HandleDebugKey(VK_F10));
    EXPECT_EQ(app.Clock().SingleStepMode(), 0);
    held[VK_SHIFT] = false;
    EXPECT_TRUE(app.HandleDebugKey(VK_F10));
    EXPECT_EQ(app.Clock().SingleStepMode(), 1);

    // F3 toggles the FPS overlay yet reports the key as not consumed. Shift+F3 turns the overlay
    // on in mode 1, and a second press returns to mode 0.
    EXPECT_FALSE(app.HandleDebugKey(VK_F3));
    EXPECT_TRUE(app.mShowFPS);
    EXPECT_FALSE(app.HandleDebugKey(VK_F3));
    EXPECT_FALSE(app.mShowFPS);
    held[VK_SHIFT] = true;
    app.HandleDebugKey(VK_F3);
    EXPECT_TRUE(app.mShowFPS);
    EXPECT_EQ(app.mShowFPSMode, 1);
    app.HandleDebugKey(VK_F3);
    EXPECT_EQ(app.mShowFPSMode, 0);
    held[VK_SHIFT] = false;

    // The first F2 starts the perf recorder. The second stops it and shows its results in exactly
    // one message box.
    EXPECT_FALSE(app.HandleDebugKey(VK_F2));
    EXPECT_TRUE(Kivo::PerfRecorder::Get().IsRecording());
    EXPECT_FALSE(app.HandleDebugKey(VK_F2));
    EXPECT_FALSE(Kivo::PerfRecorder::Get().IsRecording());
    ASSERT_EQ(messages.Records().size(), 1u);
    EXPECT_EQ(messages.Records()[0].caption, "Perf Results");
    EXPECT_TRUE(StartsWith(messages.Records()[0].text, "Total Time: "));

    EXPECT_TRUE(app.HandleDebugKey(0x77)); // F8: the video statistics
    ASSERT_EQ(messages.Records().size(), 2u);
    EXPECT_EQ(messages.Records()[1].caption, "Video Stats");
    EXPECT_TRUE(StartsWith(messages.Records()[1].text, "3D-Mode is Off (3D is Unsupported on this system)\r\n\r\n"));
    EXPECT_NE(messages.Records()[1].text.find("Num Images: 0\r\nNum Sounds: 0\r\n"), std::string::npos);
    EXPECT_NE(messages.Records()[1].text.find("Palette8: 0 - 0 KB\r\n"), std::string::npos);
    EXPECT_FALSE(app.HandleDebugKey('Q'));
}

TEST(DiagnosticsTest, DebugOverlays)
{
    qvtest::UserFolders folders;
    TestApp app;
    app.Initialize();
    ASSERT_TRUE(app.mInitialized);
    // Advances the fake clock by after milliseconds and forces a present before drawing the
    // changed areas.
    auto draw = [&app](uint32_t after) {
        app.fakeNow += after;
        app.Clock().SetForcePresent(true);
        app.DrawChangedAreas();
    };

    app.HandleDebugKey(VK_F3);
    draw(0);
    EXPECT_EQ(app.OverlayText(0), "FPS: 0"); // counting starts afresh
    // Twenty frames 50 ms apart span one second, giving FPS: 20.
    for (int i = 0; i < 20; ++i)
        draw(50);
    EXPECT_EQ(app.OverlayText(0), "FPS: 20");

    // The overlay sits in the frame's bottom right corner: black, with white text.
    auto* frame = dynamic_cast<Kivo::MemoryImage*>(app.GetWidgetManager()->screenImage);
    ASSERT_NE(frame, nullptr);
    const uint32_t* bits = frame->GetPixelBits();
    ASSERT_NE(bits, nullptr);
    int white = 0, black = 0, other = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 600; x < 800; ++x) {
            uint32_t c = bits[y * 800 + x] & 0xFFFFFF;
            // Only the overlay's box counts: x from 740 to 789 and y from 582 to 591, which is 10
            // pixels in from the right and bottom edges of the 800 x 600 frame.
            bool inside = x >= 800 - 60 && x < 800 - 10 && y >= 600 - 10 - 8 && y < 600 - 10;
            if (!inside)
                continue;
            (c == 0 ? black : c == 0xFFFFFF ? white : other) += 1;
        }
    EXPECT_GT(black, 0);
    EXPECT_GT(white, 0);

    app.GetWidgetManager()->keyDown[VK_SHIFT] = true;
    app.HandleDebugKey(VK_F3); // Shift+F3: the mouse position instead
    app.GetWidgetManager()->keyDown[VK_SHIFT] = false;
    app.GetWidgetManager()->mouseX = 123;
    app.GetWidgetManager()->mouseY = 45;
    draw(10);
    EXPECT_EQ(app.OverlayText(0), "123,45");

    // While a demo plays, the time it has left, redrawn once a second.
    app.Demo().SetPlaying(true);
    app.Demo().SetTotalUpdates(app.Clock().UpdateCount() + 6500);
    draw(10);
    // 6500 updates left show as 65 s.
    EXPECT_EQ(app.OverlayText(1), "00:01:05");
    app.Clock().SetUpdateCount(app.Clock().UpdateCount() + 100);
    // After 100 more updates and only 500 ms the text stays as it was; it changes to 00:01:04 once
    // a full second has passed.
    draw(500);
    EXPECT_EQ(app.OverlayText(1), "00:01:05");
    draw(500);
    EXPECT_EQ(app.OverlayText(1), "00:01:04");
    // For a person to look at: both overlays in the corner of the frame.
    EXPECT_TRUE(qvtest::WriteOutputPicture("debug_overlays.png", frame->GetPixelBits(), 800, 600));
    app.Demo().SetPlaying(false);
}
