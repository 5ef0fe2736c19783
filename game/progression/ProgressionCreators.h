#pragma once
// Template keywords of the progression widgets: "amulet_place", "satisfaction_view", "god_place",
// "life_scene", "shop_button" and "god_glow" (the glow god widget). Registered once per run by
// the game's creator registration, after the board's.
namespace kx {

void RegisterProgressionCreators();

} // namespace kx
