/*
 * Maps each progression widget keyword to the generic CreateWidget factory of its class in the
 * shared creator registry, so that a template naming the keyword builds that widget.
 */
#include "game/progression/ProgressionCreators.h"

#include "game/progression/CAmuletPlace.h"
#include "game/progression/CGlowGodWidget.h"
#include "game/progression/CGodPlace.h"
#include "game/progression/CLifeScene.h"
#include "game/progression/CSatisfactionView.h"
#include "game/progression/CShopButton.h"

#include "framework/gui/CCreatorRegistry.h"

namespace kx {

void RegisterProgressionCreators()
{
    using zr::gui::CreateWidget;
    // The registry is a single shared instance, so these keywords sit beside those registered by
    // other parts of the game.
    zr::gui::CCreatorRegistry& registry = zr::gui::CCreatorRegistry::Instance();
    registry.Register(&CreateWidget<CAmuletPlace>, "amulet_place");
    registry.Register(&CreateWidget<CSatisfactionView>, "satisfaction_view");
    registry.Register(&CreateWidget<CGodPlace>, "god_place");
    registry.Register(&CreateWidget<CLifeScene>, "life_scene");
    registry.Register(&CreateWidget<CShopButton>, "shop_button");
    registry.Register(&CreateWidget<CGlowGodWidget>, "god_glow");
}

} // namespace kx
