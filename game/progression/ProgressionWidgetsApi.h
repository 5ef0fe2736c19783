#pragma once
// Script API of the progression widgets, in the parts each registration group places: the shop
// button and the satisfaction gauge in the game group; the amulets in the engine and particle
// group; gods, worlds, the glow god button, the sound functions and the integer vector in the
// progression group. Widgets are non-owning references (the tree owns them); scene definitions
// are references into the one scene loader.
#include <luabind/scope.hpp>

namespace kx {

// Game group: ConvertToCShopButton; CShopButton; CSatisfactionView.
luabind::scope ShopButtonCastLuaScope();
luabind::scope ShopButtonLuaScope();
luabind::scope SatisfactionViewLuaScope();

// Engine and particle group: ConvertToCAmuletPlace, ConvertToCSatisfactionView; CAmulet and
// CAmuletPlace. CAmulet(number) raises a script error for a number outside the catalogue.
luabind::scope AmuletCastsLuaScope();
luabind::scope AmuletLuaScope();

// Progression group: ConvertToCLifeScene, then ConvertToCGodPlace and ConvertToCGlowGodWidget
// (the cursor's cast comes from the board between them); CGodPlace, CLifeScene,
// CSceneDefinition, CSceneLoader; the globals scene_loader and play_sound (by name or by
// number); CGlowGodWidget.
luabind::scope LifeSceneCastLuaScope();
luabind::scope GodCastsLuaScope();
luabind::scope GodsAndScenesLuaScope();
luabind::scope SceneAndSoundFunctionsLuaScope();
luabind::scope GlowGodLuaScope();

} // namespace kx
