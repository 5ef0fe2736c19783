#pragma once
// The template keywords of the whole framework: the widgets of gui/ (CCreatorRegistry's standard
// creators) and the script-driven windows, "lua_window" and "flash_hint_widget".

namespace zr {
namespace lua {

// Registers every framework keyword; the game calls it once at start-up.
void RegisterFrameworkCreators();

} // namespace lua
} // namespace zr
