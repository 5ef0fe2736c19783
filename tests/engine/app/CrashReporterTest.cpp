#include "engine/app/CrashReporter.h"
#include "engine/app/KivoAppBase.h"

#include "common/HostileFiles.h"
#include "common/TempDir.h"
#include "common/TestFiles.h"
#include "common/WaitUntil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using Kivo::CrashReporter;

namespace {

// Waits up to 40 s (longer than the fault handler's own time limit); the signal that ended the
// process, minus its exit status, or -1000. A report takes well under a second to write, even on
// a loaded machine: a handler that hangs ends by its limit (SIGALRM), not by the fault's signal.
int WaitFor(pid_t pid)
{
    int status = 0;
    for (int i = 0; i < 800; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
        ::usleep(50000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1000;
}

// In a forked child: works in the folder, headless, in crash-report mode when a report file is
// named, with the child's output gone (the sanitizer's report of a deliberate fault included).
void PrepareChild(const std::string& folder, const std::string& reportFile)
{
    if (::chdir(folder.c_str()) != 0)
        ::_exit(126);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (reportFile.empty())
        ::unsetenv(CrashReporter::kReportModeVariable);
    else
        ::setenv(CrashReporter::kReportModeVariable, reportFile.c_str(), 1);
    if (!std::freopen("/dev/null", "w", stderr) || !std::freopen("/dev/null", "w", stdout))
        ::_exit(126);
}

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

// Starts the game itself headless in the folder, with its settings and run-time files kept there
// and the built data folder's entries linked in (the game reaches its main loop only on its data);
// with a limit, no file it writes may grow past that many bytes.
pid_t StartGame(const std::string& folder, const std::string& reportFile = std::string(), long fileSizeLimit = -1)
{
    std::string program = qvtest::HelperProgram("../quorvanta");
    for (const char* entry : {"game.xml", "xml.sig", "properties", "images", "sounds", "music", "scripts", "templates"})
        EXPECT_TRUE(::symlink((std::string(QV_BUILT_DATA_DIR) + "/" + entry).c_str(), (folder + "/" + entry).c_str()) ==
                        0 ||
                    errno == EEXIST)
            << entry;
    pid_t pid = ::fork();
    if (pid == 0) {
        PrepareChild(folder, reportFile);
        if (fileSizeLimit >= 0) {
            rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
            std::signal(SIGXFSZ, SIG_DFL);
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(126);
        }
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        // The sanitizer's own fault handler would otherwise tell when the game's is in place.
        ::setenv("ASAN_OPTIONS", "handle_segv=0:detect_leaks=0", 1);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// Whether the process runs the named program (not the test's copy before exec) and has a
// handler of its own for the signal.
bool CatchesSignal(pid_t pid, const std::string& program, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    bool named = false;
    while (std::getline(status, line)) {
        if (line.compare(0, 5, "Name:") == 0)
            named = line.find(program) != std::string::npos;
        if (line.compare(0, 7, "SigCgt:") == 0)
            return named && ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1);
    }
    return false;
}

// Whether the process's main thread sleeps for a time, as the loop's pacing does (its system
// call, while it is off the processor). A sleeping thread holds no lock; elsewhere it may hold the
// loader's or the allocator's, which a fault injected from outside would then find taken (a real
// fault in the game's own code never comes there).
bool MainThreadSleeping(pid_t pid)
{
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return syscall >> number && (number == SYS_clock_nanosleep || number == SYS_nanosleep);
}

// Whether the game has made its per-user folders, the last step before its main loop (an
// instrumented build may draw without ever pausing, so the loop is not always seen sleeping).
bool GameMadeItsFolders(const std::string& folder)
{
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator i(folder + "/data", error), end; !error && i != end;
         i.increment(error))
        if (i->path().filename() == "saves")
            return true;
    return false;
}

// Waits until the game has its fault handler in place and has reached its main loop.
bool GameRuns(pid_t game, const std::string& folder)
{
    return qvtest::WaitUntil(
        [&] {
            return CatchesSignal(game, "quorvanta", SIGSEGV) &&
                (MainThreadSleeping(game) || GameMadeItsFolders(folder));
        },
        60000);
}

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
    EXPECT_EQ(WaitFor(StartGame(dir.Path(), dir.File("missing"))), -1);
    EXPECT_EQ(dir.Read("crash.txt"), "");

    // A fault while it runs leaves the report, with the application's own lines.
    pid_t game = StartGame(dir.Path());
    ASSERT_TRUE(GameRuns(game, dir.Path())) << "the game did not start";
    ASSERT_EQ(FaultWhileSleeping(game), "");
    EXPECT_EQ(WaitFor(game), SIGSEGV);
    std::string report = dir.Read("crash.txt");
    EXPECT_EQ(report.rfind("Exception: Access Violation (code 0xc0000005)", 0), 0u) << report;
    EXPECT_NE(report.find("\r\nOS Ver: "), std::string::npos) << report;
    EXPECT_NE(report.find("\r\nProduct: "), std::string::npos) << report;
}

// A full disk or a file-size limit fails the game's writes (each keeps its old file); the game
// goes on and a close ends it cleanly, never SIGXFSZ.
TEST(CrashReporter, TheGameUnderAFileSizeLimitEndsCleanly)
{
    qvtest::TempDir dir;
    pid_t game = StartGame(dir.Path(), std::string(), 0);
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
