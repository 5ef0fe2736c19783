// The game's own start (the same run as its entry) up to the main menu, then a quit: the
// start-up's whole-process figure. It quits at the first update on which the menu's play
// button is shown, so the time covers settings, the data-file check, the scripts, the loading
// screen and every resource loaded before the menu, and the exit that saves the state file.
//
//     quorvanta_menu_run        (run in the built data folder, like the game)
#include "engine/app/CrashReporter.h"
#include "framework/gui/CKivoWidgetAgent.h"
#include "game/app/CApplication.h"
#include "game/app/GameEntry.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The menu's play button and every widget holding it are visible.
bool MenuShown(kx::CApplication& app)
{
    const auto& root = app.GetRoot();
    if (!root)
        return false;
    auto menu = std::dynamic_pointer_cast<zr::gui::CWidgetComposition>(root->GetWidget("main_menu"));
    if (!menu)
        return false;
    auto play = menu->GetWidget("play");
    for (const zr::gui::CBaseWidget* w = play.get(); w; w = w->GetParent())
        if (!w->IsVisible())
            return false;
    return play != nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    Kivo::CrashReporter::Install();
    bool reached = false;
    int status = kx::RunGame(std::vector<std::string>(argv + 1, argv + argc), [&reached](kx::CApplication& app) {
        app.SetUpdateObserver([&reached, &app] {
            if (!reached && MenuShown(app)) {
                reached = true;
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
