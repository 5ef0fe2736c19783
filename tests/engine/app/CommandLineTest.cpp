/*
 * Tests how the application turns its command line into options, and what those options change,
 * through the TestApp from the shared test support. OptionApp records each name and value instead
 * of applying it, so the splitting can be checked apart from its effects. The other tests use
 * TestApp directly. They check the demo mode and file, the unknown-option message and exit, and
 * text properties with built-in defaults. They also check which addresses OpenUrl hands to its
 * launcher, and how whole files and the screensaver log are written.
 */
#include "AppTestSupport.h"

#include "engine/core/Paths.h"
#include "platform/ui/MessageSink.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

using qvtest::TestApp;

namespace {

// Records the options as they are applied instead of acting on them.
class OptionApp : public TestApp {
public:
    void ApplyCommandLineOption(const std::string& name, const std::string& value) override
    {
        // Joined with a bar so that a name with an empty value shows as "-play|".
        applied.push_back(name + "|" + value);
    }
    std::vector<std::string> applied;
};

} // namespace

TEST(CommandLineTest, SplittingFollowsTheQuotingRules)
{
    qvtest::UserFolders folders;
    struct Case {
        const char* line;
        std::vector<std::string> options;
    } cases[] = {
        {"\"C:\\Program Files\\Game\\game.exe\" -play -demofile=\"my demo.dmo\"", {"-play|", "-demofile|my demo.dmo"}},
        {"game.exe -recnum 3", {"-recnum|", "3|"}},
        {"game.exe -demofile=\"a=b\"", {"-demofile|ab"}},
        {"\"C:\\no closing quote -play", {}},
        {"game.exe", {}},
        {"game.exe  -a=1   -b", {"-a|1", "-b|"}},
        {"game.exe \"-x y\"=z", {"-x y|"}}, // a closing quote ends the parameter; z has no name
    };
    // The first word, the program, yields no option. Quotes are dropped but keep blanks inside a
    // value, and the '=' inside "a=b" is dropped. A word without '=' becomes a name with an empty
    // value, so "-recnum 3" gives two options. An unclosed quote yields none at all.
    for (const Case& c : cases) {
        OptionApp app;
        app.mCommandLine = c.line;
        app.ProcessCommandLine();
        EXPECT_TRUE(app.mCmdLineParsed);
        EXPECT_EQ(app.applied, c.options) << c.line;
    }
    // Arguments given one by one become such a line: blanks inside an argument stay in it.
    OptionApp app;
    app.mCommandLineArgs = {"-demofile=dir x/a b.dmo", "-play"};
    app.ProcessCommandLine();
    EXPECT_EQ(app.applied, (std::vector<std::string>{"-demofile|dir x/a b.dmo", "-play|"}));
}

TEST(CommandLineTest, OptionsSetTheDemoModeAndFile)
{
    qvtest::UserFolders folders;
    // Relative demo names are put under this folder, so the expectations prefix it.
    Kivo::SetAppDataDirectory(folders.Tmp().Path() + "/");
    const std::string data = folders.Tmp().Path() + "/";
    TestApp app;
    app.mCommandLine = "\"game\" -record -play -demofile=\"rel dir\\x.dmo\" -screensaver -changedir=/tmp/z";
    app.ProcessCommandLine();
    // "-record" comes before "-play" and the later one wins, so only playing is set.
    EXPECT_TRUE(app.Demo().IsPlaying());
    EXPECT_FALSE(app.Demo().IsRecording());
    EXPECT_EQ(app.Demo().FileName(), data + "rel dir\\x.dmo");
    EXPECT_TRUE(app.IsScreensaverMode());
    EXPECT_EQ(app.mProgramFolder, "/tmp/z");
    // Each of these three names is kept exactly as given, with no folder prefix.
    for (const char* absolute : {"C:\\d.dmo", "ab\\d.dmo", "/abs/d.dmo"}) {
        app.ApplyCommandLineOption("-demofile", absolute);
        EXPECT_EQ(app.Demo().FileName(), absolute);
    }

    // Numbered demos: recorded in and looked for in the per-user folder.
    app.ApplyCommandLineOption("-recnum", "3");
    EXPECT_TRUE(app.Demo().IsRecording());
    EXPECT_FALSE(app.Demo().IsPlaying());
    EXPECT_EQ(app.Demo().FileName(), data + "kivoapp1.dmo");
    for (const char* name : {"kivoapp1.dmo", "kivoapp2.dmo", "kivoapp3.dmo"})
        folders.Tmp().Write(name, "x");
    app.ApplyCommandLineOption("-recnum", "3");
    EXPECT_EQ(app.Demo().FileName(), data + "kivoapp4.dmo");
    // Recording number four with a count of three deletes the oldest file, kivoapp1.
    EXPECT_NE(::access((data + "kivoapp1.dmo").c_str(), F_OK), 0);
    // Play numbers count back from the newest file on disk, kivoapp3: 1 picks kivoapp3 and 2 picks
    // kivoapp2.
    app.ApplyCommandLineOption("-playnum", "1");
    EXPECT_TRUE(app.Demo().IsPlaying());
    EXPECT_EQ(app.Demo().FileName(), data + "kivoapp3.dmo");
    app.ApplyCommandLineOption("-playnum", "2");
    EXPECT_EQ(app.Demo().FileName(), data + "kivoapp2.dmo");
    // Numbers at the ends of the 32-bit range count from the newest without overflowing.
    struct {
        const char* value;
        std::string file;
    } extremes[] = {{"-2147483648", "kivoapp3.dmo"},
                    {"0", "kivoapp3.dmo"},
                    {"2147483647", "kivoapp" + std::to_string(3 - 2147483646LL) + ".dmo"}};
    // Zero and below give the newest file. 2147483647 counts back 2147483646 from 3, giving
    // kivoapp-2147483643.dmo, which the expectation computes in 64 bits.
    for (const auto& e : extremes) {
        app.ApplyCommandLineOption("-playnum", e.value);
        EXPECT_EQ(app.Demo().FileName(), data + e.file) << e.value;
    }
    // Reset so that later tests do not inherit this folder.
    Kivo::SetAppDataDirectory("");
}

TEST(CommandLineTest, AnUnknownOptionIsReportedAndEndsTheRun)
{
    qvtest::UserFolders folders;
    plat::MessageRecorder messages;
    TestApp app;
    app.SetTextProperty("INVALID_COMMANDLINE_PARAM", "Unknown option: ");
    app.mCommandLine = "game.exe -recnum 3";
    try {
        app.ProcessCommandLine();
        FAIL() << "the run goes on";
    } catch (const qvtest::ExitCalled& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_TRUE(app.Demo().IsRecording()); // "-recnum" with no value came first
    ASSERT_EQ(messages.Records().size(), 1u);
    // The message is the INVALID_COMMANDLINE_PARAM text followed by the word that was not an
    // option, "3".
    EXPECT_EQ(messages.Records()[0].text, "Unknown option: 3");
}

TEST(CommandLineTest, TextPropertiesHaveDefaultsAndReplacements)
{
    qvtest::UserFolders folders;
    TestApp app;
    // A built-in default wins over the fallback argument. FATAL_ERROR has none, so its fallback is
    // returned until SetTextProperty replaces it.
    EXPECT_EQ(app.GetTextProperty("DIALOG_BUTTON_OK", "x"), "OK");
    EXPECT_EQ(app.GetTextProperty("NEW_VERSION_TITLE", "x"), "New Version");
    EXPECT_EQ(app.GetTextProperty("FATAL_ERROR", "Fatal!"), "Fatal!");
    app.SetTextProperty("FATAL_ERROR", "Oops");
    app.SetTextProperty("DIALOG_BUTTON_OK", "Fine");
    EXPECT_EQ(app.GetTextProperty("FATAL_ERROR", "Fatal!"), "Oops");
    EXPECT_EQ(app.GetTextProperty("DIALOG_BUTTON_OK", "x"), "Fine");
}

TEST(CommandLineTest, OnlyWebAddressesAreOpenedAndARepeatIsIgnored)
{
    qvtest::UserFolders folders;
    TestApp app;
    std::vector<std::string> launched;
    app.mUrlLauncher = [&](const std::string& url) {
        launched.push_back(url);
        return true;
    };
    EXPECT_TRUE(app.OpenUrl("https://example.org/a", false));
    // The same address again returns true without a second launch.
    EXPECT_TRUE(app.OpenUrl("https://example.org/a", false));
    EXPECT_EQ(launched.size(), 1u);
    // An upper-case scheme is accepted, and the address is kept in mOpeningUrlText until
    // OnUrlOpened.
    EXPECT_TRUE(app.OpenUrl("HTTP://example.org/b", true));
    EXPECT_EQ(launched.size(), 2u);
    EXPECT_EQ(app.mOpeningUrlText, "HTTP://example.org/b");
    app.OnUrlOpened();
    EXPECT_FALSE(app.mOpeningUrl);
    EXPECT_TRUE(app.IsShuttingDown()); // asked to shut down once the page was shown

    TestApp other;
    other.mUrlLauncher = app.mUrlLauncher;
    // Refused without reaching the launcher: other schemes, a leading dash, an embedded line break
    // and the empty string.
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "-h", "https://x\n--y", ""}) {
        EXPECT_FALSE(other.OpenUrl(refused, false)) << refused;
        EXPECT_FALSE(other.mOpeningUrl);
    }
    EXPECT_EQ(launched.size(), 2u);
    // A launcher that fails makes OpenUrl fail and leaves no opening in progress.
    other.mUrlLauncher = [](const std::string&) { return false; };
    EXPECT_FALSE(other.OpenUrl("http://example.org", false));
    EXPECT_FALSE(other.mOpeningUrl);
}

TEST(CommandLineTest, WholeFileReadsAndTheScreensaverLog)
{
    qvtest::UserFolders folders;
    TestApp app;
    folders.Tmp().Write("empty.bin", "");
    Kivo::Buffer b;
    b.WriteByte(7);
    // An empty file is a successful read; it leaves the buffer empty and drops the byte written
    // before.
    EXPECT_TRUE(app.ReadFileToBuffer(folders.Tmp().File("empty.bin"), b));
    EXPECT_EQ(b.GetDataLen(), 0);

    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // The log of an earlier run, planted as a link to another file: replaced, not followed.
    folders.Tmp().Write("earlier.txt", "an earlier run\n");
    ASSERT_EQ(::symlink(folders.Tmp().File("earlier.txt").c_str(), folders.Tmp().File("ScrError.txt").c_str()), 0);
    // The log goes to the working folder, so the test moves there and back.
    ASSERT_EQ(::chdir(folders.Tmp().Path().c_str()), 0);
    app.AppendScreensaverErrorLog("first");
    app.AppendScreensaverErrorLog("second");
    ASSERT_EQ(::chdir(cwd), 0);
    std::string log = folders.Tmp().Read("ScrError.txt");
    EXPECT_EQ(log.find("an earlier run"), std::string::npos);
    EXPECT_EQ(log.compare(0, 6, "first "), 0);
    EXPECT_NE(log.find("\nsecond "), std::string::npos);
    EXPECT_EQ(folders.Tmp().Read("earlier.txt"), "an earlier run\n");
    struct stat st;
    ASSERT_EQ(::lstat(folders.Tmp().File("ScrError.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The new log is a regular file that only its owner can read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
