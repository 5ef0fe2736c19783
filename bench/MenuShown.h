#pragma once
// For the programs that run the whole game: whether its main menu is up.
#include "framework/gui/CKivoWidgetAgent.h"
#include "framework/gui/CWidgetComposition.h"
#include "game/app/CApplication.h"

namespace qvbench {

// The menu's play button and every widget holding it are visible.
inline bool MenuShown(kx::CApplication& app)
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

} // namespace qvbench
