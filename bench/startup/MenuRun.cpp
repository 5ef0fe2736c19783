// The game's own start (the same run as its entry) up to the main menu, then a quit: the
// start-up's whole-process figure. It quits at the first update on which the menu's play
// button is shown, so the time covers settings, the data-file check, the scripts, the loading
// screen and every resource loaded before the menu, and the exit that saves the state file.
//
//     quorvanta_menu_run        (run in the built data folder, like the game)
#include "MenuShown.h"
#include "engine/app/CrashReporter.h"
#include "framework/gui/CKivoWidgetAgent.h"
#include "game/app/CApplication.h"
#include "game/app/GameEntry.h"
#include "platform/time/Clock.h"
#include "platform/ui/MessageSink.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // A box the game shows is shown by a process started from this program's file.
    plat::ServeBoxProcess();
    Kivo::CrashReporter::Install();
    const uint32_t start = plat::TickMs();
    bool reached = false;
    int updates = 0;
    int status = kx::RunGame(std::vector<std::string>(argv + 1, argv + argc), [&](kx::CApplication& app) {
        app.SetUpdateObserver([&] {
            // A desktop gives a new window the focus; the dummy video driver never does.
            if (updates++ == 0)
                plat::PostMessage(app.GetMainWindow(), plat::WM_ACTIVATEAPP, 1, 0);
            if (!reached && qvbench::MenuShown(app)) {
                reached = true;
                std::printf("menu after %d updates, %u ms\n", updates, unsigned(plat::TickMs() - start));
                app.Shutdown();
            }
        });
    });
    kx::CApplication::DestroyInstance();
    if (!reached) {
        std::fprintf(stderr, "the menu was not reached\n");
        status = status ? status : 2;
    }
    return status;
}
