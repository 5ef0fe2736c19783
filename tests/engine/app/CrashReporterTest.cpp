#include "engine/app/CrashReporter.h"
#include "engine/app/KivoAppBase.h"
#include "engine/core/Paths.h"
#include "platform/ui/MessageSink.h"

#include "AppTestSupport.h"
#include "GameProcess.h"

#include "common/HostileFiles.h"
#include "common/TempDir.h"
#include "common/TestFiles.h"
#include "common/WaitUntil.h"
#include "common/WriterChecks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using Kivo::CrashReporter;
using qvtest::CatchesSignal;
using qvtest::GameRuns;
using qvtest::MainThreadSleeping;
using qvtest::PrepareChild;
using qvtest::StartGame;
using qvtest::WaitFor;

namespace {

// Runs the crash program headless in the folder; answers the signal that ended it, or minus its
// exit status.
int RunCrash(const std::string& folder, const char* kind, const char* extra = nullptr,
             const std::string& reportFile = std::string())
{
    std::string program = qvtest::HelperProgram("crash_on_purpose");
    pid_t pid = ::fork();
    if (pid == 0) {
        PrepareChild(folder, reportFile);
        ::execl(program.c_str(), program.c_str(), kind, extra, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return WaitFor(pid); // the reporter's watchdog ends it sooner
}

} // namespace

TEST(CrashReporter, CrashesLeaveAReport)
{
    struct Case {
        const char* kind;
        int signal;
        const char* firstLine;
        const char* module;
        const char* frame;
    } cases[] = {
        {"segv", SIGSEGV,
         "^Exception: Access Violation \\(code 0xc0000005\\) at address [0-9A-F]{8,} in thread [0-9A-F]+\r\n",
         "crash_on_purpose", "CrashByNullWrite"},
        {"divide", SIGFPE,
         "^Exception: Integer Divide by Zero \\(code 0xc0000094\\) at address [0-9A-F]{8,} in thread [0-9A-F]+\r\n",
         "crash_on_purpose", "CrashByDivision"},
        {"abort", SIGABRT, "^Unknown exception: \\(code 0x40000015\\) at address [0-9A-F]{8,} in thread [0-9A-F]+\r\n",
         nullptr, "CrashByAbort"},
        {"throw", SIGABRT, "^Unknown exception: \\(code 0xe06d7363\\) at address", nullptr, "OnTerminate"},
        {"overflow", SIGSEGV, "^Exception: Stack Overflow \\(code 0xc00000fd\\) at address", "crash_on_purpose",
         "CrashByRecursion"},
        {"thread", SIGSEGV, "^Exception: Access Violation \\(code 0xc0000005\\)", "crash_on_purpose",
         "CrashByNullWrite"},
    };
    qvtest::TempDir dir;
    for (const Case& c : cases) {
        // Each crash replaces the report of the one before.
        EXPECT_EQ(RunCrash(dir.Path(), c.kind), c.signal) << c.kind;
        std::string report = dir.Read("crash.txt");
        EXPECT_TRUE(std::regex_search(report, std::regex(c.firstLine))) << report;
        if (c.module)
            EXPECT_NE(report.find(std::string("\r\nModule: ") + c.module + "\r\n"), std::string::npos) << report;
        EXPECT_TRUE(std::regex_search(report, std::regex("\r\nLogical Address: [0-9A-F]{4}:[0-9A-F]{8}\r\n\r\n")))
            << report;
        // The faulting function is named on the stack. Only its name is asked for: compilers
        // decorate copies of a function (".constprop.0", "[clone .cold]") in their own ways.
        EXPECT_TRUE(
            std::regex_search(report, std::regex(std::string("\r\n[0-9A-F]+ [0-9A-F]+ [^\r\n]*\\b") + c.frame + "\\b")))
            << report;
        // The walk is bounded: the recursion's frames fill it before main.
        if (std::string(c.kind) != "thread" && std::string(c.kind) != "overflow")
            EXPECT_TRUE(std::regex_search(report, std::regex("\r\n[0-9A-F]+ [0-9A-F]+ main\\b"))) << report;
        EXPECT_TRUE(
            std::regex_search(report, std::regex("\r\nRIP:[0-9A-F]{16} RSP:[0-9A-F]{16}  RBP:[0-9A-F]{16}\r\n")))
            << report;
        EXPECT_NE(report.find("\r\nFlags:"), std::string::npos);
        EXPECT_NE(report.find("\r\nOS Ver: "), std::string::npos);
        EXPECT_EQ(report.find("\r\r"), std::string::npos);
        EXPECT_EQ(report.find("Game state"), std::string::npos);
    }
}

TEST(CrashReporter, ApplicationTextIsAppended)
{
    qvtest::TempDir dir;
    EXPECT_EQ(RunCrash(dir.Path(), "segv", "app"), SIGSEGV);
    std::string report = dir.Read("crash.txt");
    EXPECT_NE(report.find("\r\n\r\nGame state: level 3\r\n"), std::string::npos) << report;
}

TEST(CrashReporter, ExceptionNamesAndHexDigits)
{
    EXPECT_STREQ(CrashReporter::GetExceptionName(0x80000004), "Single step");
    EXPECT_STREQ(CrashReporter::GetExceptionName(0xC000013A), "Ctrl+C Exit");
    EXPECT_STREQ(CrashReporter::GetExceptionName(0), "Wait 0");
    EXPECT_EQ(CrashReporter::GetExceptionName(0xE06D7363), nullptr);
    uint32_t v = 7;
    EXPECT_TRUE(CrashReporter::ParseHexDigits("", v));
    EXPECT_EQ(v, 0u);
    EXPECT_TRUE(CrashReporter::ParseHexDigits("00aF10", v));
    EXPECT_EQ(v, 0xAF10u);
    EXPECT_FALSE(CrashReporter::ParseHexDigits("12 4", v));
}

TEST(CrashReporter, MapFileNamesLogicalAddresses)
{
    // Public symbols (section:offset at column 1, name from column 21) and a line-number table.
    std::string map = "  Address         Publics by Value              Rva+Base       Lib:Object\r\n"
                      "\r\n"
                      " 0001:00001000       _ZN4Kivo4Game6UpdateEv     00401000 f   Game.obj\r\n"
                      " 0001:00002000       _plain_c_function           00402000 f   Other.obj\r\n"
                      " 0002:00000010       _gData                      00403010     Data.obj\r\n"
                      " 0003:00000000       0003:00000000               00403010     Odd.obj\r\n"
                      "\r\n"
                      "Line numbers for .\\Release\\Game.obj(c:\\src\\Game.cpp) segment .text\r\n"
                      "\r\n"
                      "    12 0001:00001000    13 0001:00001008    14 0001:0000100c    20 0001:00001020\r\n";
    std::istringstream in(map);
    std::string report = "Logical Address: 0001:00001010\r\n"
                         "A 0001:00002000 x\r\n"
                         "B 0003:00000001 odd name\r\n"
                         "C 0001:00000800 before any symbol\r\n"
                         "D 0001:1010";
    CrashReporter::DecorateWithMap(report, in);
    EXPECT_EQ(report,
              "Logical Address: Kivo::Game::Update()+0x10\r\n    c:\\src\\Game.cpp line 14 +0x4\r\n"
              "A _plain_c_function\r\n    c:\\src\\Game.cpp line 20 +0xFE0 x\r\n"
              // A name that looks like an address is inserted once, not decorated again.
              "B 0003:00000000+0x1 odd name\r\n"
              "C 0001:00000800 before any symbol\r\n"
              // A short offset at the very end is taken and replaced as it is, nothing beyond.
              "D Kivo::Game::Update()+0x10\r\n    c:\\src\\Game.cpp line 14 +0x4");
}

// The working folder's map file names the addresses; a FIFO by that name (no writer comes)
// leaves the report as it was, at once.
TEST(CrashReporter, MapFileOfTheWorkingFolder)
{
    qvtest::TempDir dir;
    char old[4096];
    ASSERT_TRUE(::getcwd(old, sizeof old));
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    const std::string plain = "Logical Address: 0001:00001010\r\n";
    dir.Write("game.map", " 0001:00001000       _plain_c_function           00401000 f   Game.obj\r\n");
    std::string report = plain;
    CrashReporter::DecorateWithMapFile(report);
    EXPECT_EQ(report, "Logical Address: _plain_c_function+0x10\r\n");

    ASSERT_EQ(::unlink("game.map"), 0);
    qvtest::MakeFifo(dir.File("game.map"));
    const int untouched = qvtest::RunWithin(10, [&] {
        std::string fifoReport = plain;
        CrashReporter::DecorateWithMapFile(fifoReport);
        return fifoReport == plain ? 7 : 1;
    });
    EXPECT_EQ(::chdir(old), 0);
    EXPECT_EQ(untouched, 7) << "-1: the report waited for a writer";
}

TEST(CrashReporter, CrashFileIsReplacedNotExtended)
{
    qvtest::TempDir dir;
    char old[4096];
    ASSERT_TRUE(::getcwd(old, sizeof old));
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    EXPECT_TRUE(CrashReporter::WriteCrashFile("first report\r\nwith two lines\r\n"));
    EXPECT_TRUE(CrashReporter::WriteCrashFile("second\r\n"));
    EXPECT_EQ(::chdir(old), 0);
    EXPECT_EQ(dir.Read("crash.txt"), "second\r\n\r\n");
}

// The handler writes "crash.txt" where the reporter was told when the per-user folder was opened:
// it never asks the engine, whose lock the faulting thread may hold. A later change there does
// not move it; a refused folder leaves it in the working folder.
TEST(CrashReporter, TheReportGoesWhereTheGameOpenedItsPerUserFolder)
{
    qvtest::UserFolders folders;
    const std::string data = folders.Tmp().Path() + "/data/Test Company/TestProduct/";
    char old[4096];
    ASSERT_TRUE(::getcwd(old, sizeof old));
    ASSERT_EQ(::chdir(folders.Tmp().Path().c_str()), 0);
    {
        qvtest::TestApp app;
        app.Initialize();
        ASSERT_EQ(Kivo::GetAppDataDirectory(), data);
        Kivo::SetAppDataDirectory(folders.Tmp().Path() + "/elsewhere/");
        EXPECT_TRUE(CrashReporter::WriteCrashFile("first\r\n"));
        EXPECT_EQ(qvtest::ReadFile(data + "crash.txt"), "first\r\n\r\n");
    }
    // A file at the folder's name: refused.
    const std::string kept = folders.Tmp().Path() + "/data/Test Company/kept";
    ASSERT_EQ(::rename(data.c_str(), kept.c_str()), 0);
    std::ofstream(data.substr(0, data.size() - 1)) << "not a folder";
    plat::MessageRecorder messages;
    {
        qvtest::TestApp app;
        app.Initialize();
        ASSERT_EQ(Kivo::GetAppDataDirectory(), "");
        EXPECT_TRUE(CrashReporter::WriteCrashFile("second\r\n"));
    }
    EXPECT_EQ(::chdir(old), 0);
    EXPECT_EQ(qvtest::ReadFile(folders.Tmp().File("crash.txt")), "second\r\n\r\n");
    EXPECT_EQ(qvtest::ReadFile(kept + "/crash.txt"), "first\r\n\r\n");
}

TEST(CrashReporter, ReportModeRefusesADamagedHandoverFile)
{
    qvtest::TempDir dir;
    dir.Write("handover", "QVCRASH 1\ntitle\n999\nshort\n");
    // The program shows no window and does not run (so does not crash): it ends with status 1.
    EXPECT_EQ(RunCrash(dir.Path(), "segv", nullptr, dir.File("handover")), -1);
    EXPECT_EQ(RunCrash(dir.Path(), "segv", nullptr, dir.File("missing")), -1);
    EXPECT_EQ(dir.Read("crash.txt"), "");
}

namespace {

// Queues a fault for the game's main thread where it sleeps: the game is stopped, so the thread
// is seen where the fault will find it, and goes on at once; the fault interrupts that sleep.
// A fault sent at any other moment may interrupt the allocator while it holds its lock, and the
// fault handler then waits for that lock until its watchdog ends the game. Answers what went
// wrong, or nothing; on a failure the game is gone.
std::string FaultWhileSleeping(pid_t game)
{
    enum { Looking, Queued, Ended, Stuck } outcome = Looking;
    qvtest::WaitUntil([&] {
        if (!MainThreadSleeping(game))
            return false;
        // The stop is reported once every thread of the game stands still.
        ::kill(game, SIGSTOP);
        int status = 0;
        pid_t seen = 0;
        qvtest::WaitUntil([&] { return (seen = ::waitpid(game, &status, WNOHANG | WUNTRACED)) != 0; });
        if (seen == 0)
            outcome = Stuck;
        else if (seen != game || !WIFSTOPPED(status))
            outcome = Ended;
        else if (MainThreadSleeping(game) && ::syscall(SYS_tgkill, game, game, SIGSEGV) == 0)
            outcome = Queued;
        if (outcome != Ended)
            ::kill(game, SIGCONT);
        return outcome != Looking;
    });
    if (outcome == Queued)
        return std::string();
    if (outcome == Ended)
        return "the game ended before its fault";
    ::kill(game, SIGKILL);
    ::waitpid(game, nullptr, 0);
    return outcome == Stuck ? "the game did not stop" : "the game's main thread was never seen waiting outside a lock";
}

} // namespace

TEST(CrashReporter, TheGameReportsAFaultAndShowsReportsFirstOfAll)
{
    qvtest::TempDir dir;
    // Started to show a crash report, the game does only that: a missing report ends it at once.
    qvtest::GameOptions reportMode;
    reportMode.reportFile = dir.File("missing");
    EXPECT_EQ(WaitFor(StartGame(dir.Path(), reportMode)), -1);
    EXPECT_EQ(dir.Read("crash.txt"), "");

    // A fault while it runs leaves the report, with the application's own lines, in the player's
    // own per-user folder: the working folder is the game's data folder. Where the test may, the
    // player is a user of their own who cannot write that folder, and whose runtime folder in
    // /tmp another user took first.
    qvtest::PlayerWithoutRuntimeFolder player;
    qvtest::GameOptions options;
    if (player.Ready()) {
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        for (const char* own : {"config", "data"})
            ASSERT_TRUE((::mkdir(dir.File(own).c_str(), 0700) == 0 || errno == EEXIST) && player.Give(dir.File(own)))
                << own;
        options.user = player.User();
        options.withoutRuntimeFolder = true;
    }
    pid_t game = StartGame(dir.Path(), options);
    ASSERT_TRUE(GameRuns(game, dir.Path())) << "the game did not start";
    ASSERT_EQ(FaultWhileSleeping(game), "");
    EXPECT_EQ(WaitFor(game), SIGSEGV);
    const std::string perUser = qvtest::GamePerUserFolder(dir.Path());
    ASSERT_NE(perUser, "");
    std::string report = qvtest::ReadFile(perUser + "/crash.txt");
    EXPECT_EQ(report.rfind("Exception: Access Violation (code 0xc0000005)", 0), 0u) << report;
    EXPECT_NE(report.find("\r\nOS Ver: "), std::string::npos) << report;
    EXPECT_NE(report.find("\r\nProduct: "), std::string::npos) << report;
    EXPECT_FALSE(qvtest::Exists(dir.File("crash.txt")));
}

// A player whose runtime folder in /tmp another user took first still gets the crash windows:
// the report is handed over in a folder made afresh for it, closed to others, gone afterwards.
TEST(CrashReporter, TheCrashWindowComesWithoutARuntimeFolder)
{
    qvtest::PlayerWithoutRuntimeFolder player;
    if (!player.Ready())
        GTEST_SKIP() << "only root can let another user take the player's runtime folder";
    qvtest::TempDir dir, tmp;
    ASSERT_TRUE(player.Give(dir.Path()) && player.Give(tmp.Path()));
    const std::string program = qvtest::HelperProgram("crash_on_purpose");
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        PrepareChild(dir.Path(), std::string());
        // A display is named, so the windows are wanted; the copy started for them only records.
        ::unsetenv("SDL_VIDEODRIVER");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("DISPLAY", "qv-no-such-display:0", 1);
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("TMPDIR", tmp.Path().c_str(), 1);
        ::setenv("QV_TEST_CRASH_WINDOW", dir.File("window").c_str(), 1);
        if (!qvtest::BecomeUser(player.User()))
            ::_exit(126);
        ::execl(program.c_str(), program.c_str(), "segv", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    EXPECT_EQ(WaitFor(pid), SIGSEGV);
    std::istringstream window(dir.Read("window"));
    std::string handover, owner, mode, firstLine;
    ASSERT_TRUE(std::getline(window, handover) && std::getline(window, owner) && std::getline(window, mode) &&
                std::getline(window, firstLine))
        << "the crash window was not started";
    EXPECT_EQ(handover.rfind(tmp.Path() + "/quorvanta-crash-", 0), 0u) << handover;
    EXPECT_EQ(owner, std::to_string(player.User()));
    EXPECT_EQ(mode, "700");
    EXPECT_EQ(firstLine.rfind("Exception: Access Violation (code 0xc0000005)", 0), 0u) << firstLine;
    EXPECT_EQ(qvtest::FolderNames(tmp.Path()), std::vector<std::string>{}) << "the hand-over was left";
    EXPECT_EQ(qvtest::FolderNames(player.TakenFolder()), std::vector<std::string>{});
    // The report itself: the working folder, as this program has no per-user folder.
    EXPECT_EQ(dir.Read("crash.txt").rfind("Exception: Access Violation", 0), 0u);
}

// A full disk or a file-size limit fails the game's writes (each keeps its old file); the game
// goes on and a close ends it cleanly, never SIGXFSZ.
TEST(CrashReporter, TheGameUnderAFileSizeLimitEndsCleanly)
{
    qvtest::TempDir dir;
    qvtest::GameOptions limited;
    limited.fileSizeLimit = 0;
    pid_t game = StartGame(dir.Path(), limited);
    ASSERT_TRUE(GameRuns(game, dir.Path())) << "the game did not start";
    // The handler that turns the signal into a close only marks it, so it may come at any moment;
    // before the handler is in place the signal would end the game at once.
    ASSERT_TRUE(CatchesSignal(game, "quorvanta", SIGTERM)) << "the game takes no close by signal";
    ::kill(game, SIGTERM); // a close: the settings are saved, or rather fail to be
    EXPECT_EQ(WaitFor(game), 0);
}

TEST(CrashReporter, ReportsCarryTheBuiltProductVersion)
{
    // The version the upload form sends comes from the build settings.
    Kivo::KivoAppBase app;
    EXPECT_EQ(app.ProductVersion(), app.QueryProductVersion(std::string()));
    EXPECT_TRUE(std::regex_match(app.ProductVersion(), std::regex("[0-9]+\\.[0-9]+.*"))) << app.ProductVersion();
}
