// The processor share of the running game: the real game (the same run as its entry) on the
// built data, on the display it is given, measured over a fixed time once the scene is up.
//
//     quorvanta_idle_run [--scene menu|board] [--window] [--seconds N]
//
// menu: the main menu with no input (nothing moves on it). board: a new game's level-1 board
// while its stripes move, with no input. --window: the game in a window (else full screen, the
// start's default). The run uses a scratch home of its own and the data folder the build made.
// It prints the share of one core the whole process used (every thread, user and system time,
// from getrusage) over the measured wall time, and the frames drawn and presented meanwhile.
#include "MenuShown.h"
#include "ScratchHome.h"
#include "engine/app/CrashReporter.h"
#include "engine/app/FrameClock.h"
#include "framework/gui/CKivoWidgetAgent.h"
#include "framework/lua/CLua.h"
#include "game/app/CApplication.h"
#include "game/app/GameEntry.h"
#include "platform/time/Clock.h"
#include "platform/ui/MessageSink.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

#include <lua.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string LuaGlobalText(kx::CApplication& app, const char* name)
{
    lua_State* L = app.GetLua().GetLuaState();
    lua_getglobal(L, name);
    const char* s = lua_tostring(L, -1);
    std::string out = s ? s : "";
    lua_pop(L, 1);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // A box the game shows is shown by a process started from this program's file.
    plat::ServeBoxProcess();
    std::string scene = "menu";
    bool window = false;
    double seconds = 10;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--scene" && i + 1 < argc)
            scene = argv[++i];
        else if (a == "--window")
            window = true;
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else {
            std::fprintf(stderr, "usage: quorvanta_idle_run [--scene menu|board] [--window] [--seconds N]\n");
            return 2;
        }
    }
    if (scene != "menu" && scene != "board")
        return 2;

    const std::string home = qvbench::EnterScratchHome("qv-idle");
    if (home.empty())
        return 1;

    Kivo::CrashReporter::Install();
    enum class Phase { Starting, Settling, Measuring, Done } phase = Phase::Starting;
    uint32_t phaseStart = 0;
    double cpuStart = 0;
    int drawsStart = 0, presentsStart = 0;
    bool switched = false;
    const uint32_t settleMs = 2000;
    int status = kx::RunGame({}, [&](kx::CApplication& app) {
        app.SetUpdateObserver([&] {
            const uint32_t now = plat::TickMs();
            switch (phase) {
            case Phase::Starting:
                // A desktop without a window manager may give the window no focus; a player's has it.
                if (app.GetMainWindow() && !app.GetMainWindow()->HasFocus())
                    plat::PostMessage(app.GetMainWindow(), plat::WM_ACTIVATEAPP, 1, 0);
                if (!qvbench::MenuShown(app))
                    return;
                if (window && !switched) {
                    switched = true;
                    app.SwitchScreenMode(true);
                }
                if (scene == "board") {
                    // A profile and a new game, as the menu's Play makes one.
                    if (!app.GetLua().DoString("profile_manager():CreateProfile('Bench') "
                                               "profile_manager():SetCurrentProfile('Bench') "
                                               "on_menu_play(nil, 'pressed', nil)"))
                        std::fprintf(stderr, "the game could not be started\n");
                }
                phase = Phase::Settling;
                phaseStart = now;
                return;
            case Phase::Settling:
                if (scene == "board" && LuaGlobalText(app, "board_state") != "playing")
                    return;
                if (now - phaseStart < settleMs)
                    return;
                phase = Phase::Measuring;
                phaseStart = now;
                cpuStart = CpuSeconds();
                drawsStart = app.Clock().DrawCount();
                presentsStart = app.GetMainWindow() ? app.GetMainWindow()->PresentCount() : 0;
                return;
            case Phase::Measuring: {
                if (now - phaseStart < uint32_t(seconds * 1000))
                    return;
                const double wall = (now - phaseStart) / 1000.0;
                const double cpu = CpuSeconds() - cpuStart;
                std::printf("%s, %s: %.1f %% of a core over %.1f s (%d frames drawn, %d presented through %s)\n",
                            scene.c_str(), app.IsWindowed() ? "window" : "full screen", 100.0 * cpu / wall, wall,
                            app.Clock().DrawCount() - drawsStart,
                            app.GetMainWindow() ? app.GetMainWindow()->PresentCount() - presentsStart : 0,
                            app.GetMainWindow() ? app.GetMainWindow()->PresentPath().c_str() : "nothing");
                if (scene == "board" && LuaGlobalText(app, "board_state") != "playing")
                    std::printf("(the board left play during the measurement: %s)\n",
                                LuaGlobalText(app, "board_state").c_str());
                phase = Phase::Done;
                app.Shutdown();
                return;
            }
            case Phase::Done: return;
            }
        });
    });
    kx::CApplication::DestroyInstance();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    if (phase != Phase::Done) {
        std::fprintf(stderr, "the measurement did not complete\n");
        return status ? status : 2;
    }
    return status;
}
