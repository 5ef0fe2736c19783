/*
 * Checks the process and system helpers against the real operating system: detached spawning
 * without a shell and reaping of the child, running a helper program, thread numbers and priority,
 * the loaded-module walk, and the headless check driven by environment variables. Tests that wait
 * on another process poll the file system or /proc with a bounded loop instead of sleeping a fixed
 * time. ScopedEnvironment restores every variable it touched when it goes out of scope.
 */
#include "platform/sys/Headless.h"
#include "platform/sys/LoadedModules.h"
#include "platform/sys/Process.h"
#include "platform/sys/ThreadInfo.h"

#include "common/TempDir.h"
#include "common/TestFiles.h"
#include "platform/time/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Polls up to 200 times at 50 ms, about ten seconds, and reports whether the file appeared.
bool WaitForFile(const std::string& path)
{
    for (int i = 0; i < 200 && !qvtest::Exists(path); ++i)
        plat::SleepMs(50);
    return qvtest::Exists(path);
}

// Sets or clears environment variables for one test and puts them back afterwards.
class ScopedEnvironment {
public:
    void Set(const char* name, const char* value)
    {
        // Only the first Set of a name records the old value, so repeated Sets still restore what
        // was there before the test. The bool tells an unset variable apart from an empty one.
        if (!mSaved.count(name)) {
            const char* old = std::getenv(name);
            mSaved[name] = old ? std::make_pair(true, std::string(old)) : std::make_pair(false, std::string());
        }
        // A null value unsets the variable.
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, old] : mSaved) {
            if (old.first)
                ::setenv(name.c_str(), old.second.c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::pair<bool, std::string>> mSaved;
};

// A writable global whose address the module test looks for in the program's writable segments.
int gWritableGlobal = 1;

} // namespace

TEST(Process, SpawnPassesArgumentsUntouchedByAnyShell)
{
    qvtest::TempDir dir;
    // Every character a shell would act on reaches the program as it is.
    const std::string name = dir.File("a b;$(touch x)&*");
    ASSERT_TRUE(plat::SpawnDetached({"touch", name}));
    EXPECT_TRUE(WaitForFile(name));
    EXPECT_FALSE(qvtest::Exists(dir.File("x")));
    EXPECT_FALSE(plat::SpawnDetached({}));
    // An empty argument list and a program that cannot be found are both reported as failures.
    EXPECT_FALSE(plat::SpawnDetached({"no-such-program-anywhere"}));
}

// A started program (a page opened in the browser) is collected as soon as it ends: no finished
// child lingers as a zombie until this process exits.
TEST(Process, SpawnedProgramIsCollectedWhenItEnds)
{
    qvtest::TempDir dir;
    const std::string pidFile = dir.File("pid");
    // It lives a moment, so a look right after the start cannot be what collects it.
    ASSERT_TRUE(plat::SpawnDetached({"sh", "-c", "echo $$ > \"$0.new\"; mv \"$0.new\" \"$0\"; sleep 0.3", pidFile}));
    ASSERT_TRUE(WaitForFile(pidFile));
    std::ifstream in(pidFile);
    int pid = 0;
    ASSERT_TRUE(in >> pid);
    const std::string proc = "/proc/" + std::to_string(pid);
    bool collected = false;
    for (int i = 0; i < 200 && !collected; ++i) {
        // A finished child keeps its /proc entry until it is reaped, so the entry vanishing shows
        // it was collected.
        collected = ::access(proc.c_str(), F_OK) != 0;
        if (!collected)
            plat::SleepMs(50);
    }
    EXPECT_TRUE(collected) << "process " << pid << " was not collected";
}

TEST(Process, RunsItsOwnProgramWithAChangedEnvironment)
{
    const std::string helper = qvtest::HelperProgram("run_self");
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(helper.c_str(), helper.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(plat::ProgramFile().empty());
}

TEST(ThreadInfo, ThreadsHaveTheirOwnNumbersAndWorkersCanStepBack)
{
    const uint64_t main = plat::CurrentThreadId();
    // On Linux, the main thread's id equals the process id.
    EXPECT_EQ(main, uint64_t(::getpid())); // the main thread carries the process's number
    uint64_t worker = 0;
    int before = 0, after = 0;
    std::thread t([&] {
        worker = plat::CurrentThreadId();
        // With PRIO_PROCESS and a thread id, getpriority reads that one thread's nice value.
        before = ::getpriority(PRIO_PROCESS, id_t(worker));
        plat::LowerCurrentThreadPriority();
        after = ::getpriority(PRIO_PROCESS, id_t(worker));
    });
    t.join();
    EXPECT_NE(worker, main);
    // Lowering adds 5 to the nice value, stopping at 19.
    EXPECT_EQ(after, std::min(before + 5, 19));
    EXPECT_EQ(::getpriority(PRIO_PROCESS, id_t(main)), before); // the caller's thread only
}

TEST(LoadedModules, TheProgramComesFirstWithItsData)
{
    int visits = 0;
    bool holdsGlobal = false;
    plat::VisitLoadedModules([&](const plat::LoadedModule& m) {
        ++visits;
        const char* address = reinterpret_cast<const char*>(&gWritableGlobal);
        for (const plat::LoadedSegment& s : m.segments) {
            const char* start = static_cast<const char*>(s.start);
            if (s.writable && address >= start && address < start + s.size)
                holdsGlobal = true;
        }
        // Returning false stops the walk, so only the first module, the program, is visited.
        return false; // the program only
    });
    EXPECT_EQ(visits, 1);
    EXPECT_TRUE(holdsGlobal);
    int all = 0;
    // Returning true continues the walk; the cap of 1000 only bounds the count.
    plat::VisitLoadedModules([&](const plat::LoadedModule&) { return ++all < 1000; });
    EXPECT_GT(all, 1); // the C library at least
}

TEST(Headless, DriverAndDisplayVariablesDecide)
{
    // A dummy or offscreen driver is headless even with a display set. An x11 driver with DISPLAY,
    // or no driver with WAYLAND_DISPLAY, is not. Nothing set is headless, and so is the wayland
    // driver without WAYLAND_DISPLAY.
    struct Case {
        const char* driver;
        const char* display;
        const char* wayland;
        bool headless;
    } cases[] = {
        {"dummy", ":0", nullptr, true},    {"offscreen", ":0", "wayland-0", true},
        {"x11", ":0", nullptr, false},     {nullptr, nullptr, "wayland-0", false},
        {nullptr, nullptr, nullptr, true}, {"wayland", nullptr, nullptr, true},
    };
    ScopedEnvironment env;
    for (const Case& c : cases) {
        env.Set("SDL_VIDEODRIVER", c.driver);
        env.Set("DISPLAY", c.display);
        env.Set("WAYLAND_DISPLAY", c.wayland);
        EXPECT_EQ(plat::IsHeadless(), c.headless) << (c.driver ? c.driver : "-") << (c.display ? c.display : "-");
    }
}
