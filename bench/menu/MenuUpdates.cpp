// The main menu's updates with and without a profile name of two million bytes in the state
// file: the real game (the same run as its entry) on the built data, with a scratch home of its
// own. At its first update the run writes a state file whose current profile has the name, and
// reads it as the start-up does; once the menu shows the player's name and has settled, it
// measures the processor time of the main thread (and of the whole process) over the updates.
//
//     quorvanta_menu_updates                     both runs, each in a child process
//     quorvanta_menu_updates --name-bytes N      one run, with a name of N bytes (0: "Bench")
//     --updates N                                 updates measured (100)
#include "MenuShown.h"
#include "ScratchHome.h"
#include "engine/app/CrashReporter.h"
#include "engine/core/Paths.h"
#include "game/app/CApplication.h"
#include "game/app/GameEntry.h"
#include "game/progression/CProfileManager.h"
#include "game/progression/CRecords.h"
#include "game/progression/StateFile.h"
#include "platform/fs/AtomicFile.h"
#include "platform/ui/MessageSink.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double ProcessSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A stored text: its 32-bit length, then its bytes.
std::string Stored(const std::string& text)
{
    const uint32_t n = uint32_t(text.size());
    return std::string(reinterpret_cast<const char*>(&n), 4) + text;
}

// A state file whose one profile is current and named by nameBytes bytes ("Bench" for 0). The
// game refuses to make such a name, so the stored name is put in afterwards.
std::string PlantedState(size_t nameBytes)
{
    kx::CProfileManager profiles;
    profiles.CreateProfile("#NAME#");
    profiles.SetCurrentProfile(0u);
    kx::CRecords records("Nobody");
    std::string bytes = kx::StateFileBytes(profiles, records);
    const std::string mark = Stored("#NAME#");
    return bytes.replace(bytes.find(mark), mark.size(),
                         Stored(nameBytes ? std::string(nameBytes, 'N') : std::string("Bench")));
}

struct Result {
    double thread = -1;
    double process = -1;
    long nameRead = -1; // the current profile's name as the game holds it, in bytes
};

Result RunOnce(size_t nameBytes, int updates)
{
    const std::string home = qvbench::EnterScratchHome("qv-menu-updates");
    if (home.empty())
        return {};

    Kivo::CrashReporter::Install();
    Result result;
    int seen = 0, settled = 0, measured = 0;
    double threadStart = 0, processStart = 0;
    kx::RunGame({}, [&](kx::CApplication& app) {
        app.SetUpdateObserver([&] {
            if (seen++ == 0) {
                // A desktop gives a new window the focus; the dummy video driver never does.
                plat::PostMessage(app.GetMainWindow(), plat::WM_ACTIVATEAPP, 1, 0);
                // Read as the start-up reads it, before the menu is made.
                if (!plat::WriteFileAtomically(Kivo::GetAppDataDirectory() + "saves/state", PlantedState(nameBytes)))
                    std::fprintf(stderr, "the state file could not be planted\n");
                app.LoadProfilesAndRecords("saves\\state");
                return;
            }
            if (!qvbench::MenuShown(app))
                return;
            if (settled++ < 50)
                return;
            if (measured++ == 0) {
                threadStart = ThreadSeconds();
                processStart = ProcessSeconds();
                return;
            }
            if (measured - 1 < updates)
                return;
            result.thread = ThreadSeconds() - threadStart;
            result.process = ProcessSeconds() - processStart;
            const auto profile = kx::CProfileManager::Instance().GetCurrentProfile();
            result.nameRead = profile ? long(profile->GetName().size()) : -1;
            app.Shutdown();
        });
    });
    kx::CApplication::DestroyInstance();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return result;
}

// One run in a child process of its own: the game runs once a process.
Result RunInChild(size_t nameBytes, int updates)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const Result r = RunOnce(nameBytes, updates);
        const ssize_t written = write(fds[1], &r, sizeof r);
        _exit(written == ssize_t(sizeof r) ? 0 : 1);
    }
    close(fds[1]);
    Result r;
    if (child < 0 || read(fds[0], &r, sizeof r) != ssize_t(sizeof r))
        r = Result();
    close(fds[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return r;
}

void Print(size_t nameBytes, int updates, const Result& r)
{
    std::printf("name of %zu bytes stored (%ld held): %d menu updates took %.3f s on the main thread (%.2f ms "
                "each), %.3f s in the process\n",
                nameBytes, r.nameRead, updates, r.thread, 1000 * r.thread / updates, r.process);
}

} // namespace

int main(int argc, char** argv)
{
    // A box the game shows is shown by a process started from this program's file.
    plat::ServeBoxProcess();
    long nameBytes = -1;
    int updates = 100;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--name-bytes" && i + 1 < argc)
            nameBytes = std::atol(argv[++i]);
        else if (a == "--updates" && i + 1 < argc)
            updates = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: quorvanta_menu_updates [--name-bytes N] [--updates N]\n");
            return 2;
        }
    }
    if (updates < 1 || nameBytes < -1)
        return 2;
    if (nameBytes >= 0) {
        const Result r = RunOnce(size_t(nameBytes), updates);
        if (r.thread < 0) {
            std::fprintf(stderr, "the measurement did not complete\n");
            return 1;
        }
        Print(size_t(nameBytes), updates, r);
        return 0;
    }
    const Result plain = RunInChild(0, updates);
    const Result planted = RunInChild(2000000, updates);
    if (plain.thread < 0 || planted.thread < 0) {
        std::fprintf(stderr, "the measurement did not complete\n");
        return 1;
    }
    Print(0, updates, plain);
    Print(2000000, updates, planted);
    std::printf("the long name's updates take %.2f x the plain ones' (main thread)\n",
                plain.thread > 0 ? planted.thread / plain.thread : 0.0);
    return 0;
}
