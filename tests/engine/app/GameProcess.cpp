/*
 * Runs the game as a child process and watches it from outside. StartGame links or copies the
 * built data into a scratch folder, then forks; the child sets its folder, environment, limits and
 * user before exec. WaitFor, WaitForEnd and KillAndWait collect the ending. The /proc readers
 * (handler mask, sleeping syscall, lock table) observe the running game without touching it, and
 * GameRuns combines them.
 */
#include "GameProcess.h"

#include "common/HostileFiles.h"
#include "common/TestFiles.h"
#include "common/WaitUntil.h"

#include "engine/app/CrashReporter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

int WaitFor(pid_t pid)
{
    // Past the deadline the process is killed and reaped, so no zombie is left.
    const int status = WaitForEnd(pid, 40000);
    if (status == kStillRunning) {
        KillAndWait(pid);
        return kKilledAtDeadline;
    }
    return status;
}

int WaitForEnd(pid_t pid, int timeoutMs)
{
    int status = 0;
    if (!WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs))
        return kStillRunning;
    // Signals come back positive and exit statuses negated: SIGSEGV gives 11, exit(126) gives
    // -126, and a clean exit gives 0.
    return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

void KillAndWait(pid_t pid)
{
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

void PrepareChild(const std::string& folder, const std::string& reportFile)
{
    // The child uses _exit, so the forked copy never runs the test process's stdio flushing or
    // exit handlers. 126 marks a failure in setup.
    if (::chdir(folder.c_str()) != 0)
        ::_exit(126);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (reportFile.empty())
        ::unsetenv(Kivo::CrashReporter::kReportModeVariable);
    else
        ::setenv(Kivo::CrashReporter::kReportModeVariable, reportFile.c_str(), 1);
    if (!std::freopen("/dev/null", "w", stderr) || !std::freopen("/dev/null", "w", stdout))
        ::_exit(126);
}

bool BecomeUser(uid_t uid)
{
    // Groups and the group id can only be changed while still root, so setuid comes last; the
    // getuid check confirms the switch. The group id is taken equal to the user id.
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid_t(uid)) == 0 && ::setuid(uid) == 0 && ::getuid() == uid;
}

pid_t StartGame(const std::string& folder, const GameOptions& options)
{
    std::string program = HelperProgram("../quorvanta");
    for (const char* entry :
         {"game.xml", "xml.sig", "properties", "images", "sounds", "music", "scripts", "templates"}) {
        const std::string from = std::string(QV_BUILT_DATA_DIR) + "/" + entry, to = folder + "/" + entry;
        if (options.user == uid_t(-1)) {
            // EEXIST lets a second start in the same folder reuse the links.
            EXPECT_TRUE(::symlink(from.c_str(), to.c_str()) == 0 || errno == EEXIST) << entry;
            continue;
        }
        // The built files are the builder's own (0600): another user reads a copy, which they may
        // not change.
        std::error_code error;
        if (!Exists(to))
            std::filesystem::copy(from, to, std::filesystem::copy_options::recursive, error);
        EXPECT_FALSE(error) << entry << ": " << error.message();
        ::chmod(to.c_str(), std::filesystem::is_directory(to, error) ? 0755 : 0644);
        for (std::filesystem::recursive_directory_iterator i(to, error), end; !error && i != end; i.increment(error))
            ::chmod(i->path().c_str(), i->is_directory() ? 0755 : 0644);
    }
    // Flushes stdio buffers before fork, so the child never writes pending output a second time.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        PrepareChild(folder, options.reportFile);
        // The error file is opened before dropping to the user, so it is created with the test's
        // own rights.
        if (!options.errorFile.empty() && !std::freopen(options.errorFile.c_str(), "w", stderr))
            ::_exit(126);
        if (options.fileSizeLimit >= 0) {
            rlimit limit{rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
            // With default handling, a write past the limit ends the child with SIGXFSZ, which
            // WaitFor reports as that signal's number.
            std::signal(SIGXFSZ, SIG_DFL);
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(126);
        }
        if (options.user != uid_t(-1) && !BecomeUser(options.user))
            ::_exit(126);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        if (options.withoutRuntimeFolder)
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", (options.runtimeFolder.empty() ? folder : options.runtimeFolder).c_str(), 1);
        // The sanitizer's own fault handler would otherwise tell when the game's is in place.
        ::setenv("ASAN_OPTIONS", "handle_segv=0:detect_leaks=0", 1);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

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

// A sleeping thread holds no lock; elsewhere it may hold the loader's or the allocator's, which a
// fault injected from outside would then find taken (a real fault in the game's own code never
// comes there).
bool MainThreadSleeping(pid_t pid)
{
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/syscall");
    long number = -1;
    // The first field is the syscall number the thread is blocked in; anything that is not a
    // number fails the read and gives false.
    return syscall >> number && (number == SYS_clock_nanosleep || number == SYS_nanosleep);
}

std::string GamePerUserFolder(const std::string& folder)
{
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator i(folder + "/data", error), end; !error && i != end;
         i.increment(error))
        if (i->path().filename() == "saves")
            return i->path().parent_path().string();
    return std::string();
}

bool LocksFolder(pid_t pid, const std::string& folder)
{
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0)
        return false;
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5415216 0 EOF"
    char id[64];
    // The folder's id in the lock table's form: major and minor as two hex digits each, then the
    // inode in decimal.
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    std::string number, kind, mode, access, owner, where;
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        if (fields >> number >> kind >> mode >> access >> owner >> where && kind == "FLOCK" &&
            owner == std::to_string(pid) && where == id)
            return true;
    }
    return false;
}

// The game has made its per-user folders as the last step before its main loop (an instrumented
// build may draw without ever pausing, so the loop is not always seen sleeping).
bool GameRuns(pid_t game, const std::string& folder)
{
    return WaitUntil(
        [&] {
            return CatchesSignal(game, "quorvanta", SIGSEGV) &&
                (MainThreadSleeping(game) || !GamePerUserFolder(folder).empty());
        },
        60000);
}

PlayerWithoutRuntimeFolder::PlayerWithoutRuntimeFolder()
    // A user number of this test process's own: tests running beside it never share it.
    : mUser(uid_t(200000 + ::getpid() % 100000)), mTaken("/tmp/quorvanta-" + std::to_string(mUser))
{
    if (::geteuid() != 0)
        return;
    std::error_code ignored;
    std::filesystem::remove_all(mTaken, ignored);
    mReady = ::mkdir(mTaken.c_str(), 0700) == 0 && GiveToAnotherUser(mTaken);
}

PlayerWithoutRuntimeFolder::~PlayerWithoutRuntimeFolder()
{
    std::error_code ignored;
    // Only a folder this object made and handed over is removed.
    if (mReady)
        std::filesystem::remove_all(mTaken, ignored);
}

bool PlayerWithoutRuntimeFolder::Give(const std::string& path) const
{
    return GiveToAnotherUser(path, mUser, Inside::Given);
}

} // namespace qvtest
