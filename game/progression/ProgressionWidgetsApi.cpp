/*
 * Builds the luabind scopes for the progression widgets, amulets, the scene catalogue and the
 * sound functions. The ConvertTo functions let scripts turn a CBaseWidget into the concrete widget
 * class. The widget classes are registered with CWidgetComposition as their base, so composition
 * methods also work on them. ProgressionApi and EngineAndParticleApi gather these scopes into
 * their registrations.
 */
#include "game/progression/ProgressionWidgetsApi.h"

#include "game/progression/CAmulet.h"
#include "game/progression/CAmuletPlace.h"
#include "game/progression/CGlowGodWidget.h"
#include "game/progression/CGodPlace.h"
#include "game/progression/CLifeScene.h"
#include "game/progression/CSatisfactionView.h"
#include "game/progression/CSceneLoader.h"
#include "game/progression/CShopButton.h"
#include "game/progression/ProgressionServices.h"

#include "framework/gui/CIntVector.h"
#include "framework/lua/ScriptObjects.h"

#include "engine/app/KivoAppBase.h"

#include <luabind/luabind.hpp>

namespace kx {
namespace {

using zr::gui::CBaseWidget;
using zr::gui::CWidgetComposition;
using zr::lua::ConvertTo;

// Bound as a member for the scripts' sake; it uses no object.
void LoadAmulets(const CAmulet&)
{
    CAmulet::LoadAmulets();
}

CSceneLoader* SceneLoader()
{
    // The first call reads the scenes file and may raise DataFileError, as CSceneLoader::Instance
    // does. Later calls return the same catalogue.
    return &CSceneLoader::Instance();
}

void PlaySoundNumber(int number)
{
    // Plays a sound effect by number. It does nothing when there is no application.
    if (Kivo::gApp)
        Kivo::gApp->PlaySoundEffect(number);
}

} // namespace

luabind::scope ShopButtonCastLuaScope()
{
    return luabind::def("ConvertToCShopButton", &ConvertTo<CShopButton, CBaseWidget>);
}

luabind::scope ShopButtonLuaScope()
{
    using namespace luabind;
    // Only DisableButton, Buy and SetFrontImage are offered. State changes from scripts go through
    // these calls.
    return class_<CShopButton, CWidgetComposition>("CShopButton")
        .def("DisableButton", &CShopButton::DisableButton)
        .def("Buy", &CShopButton::Buy)
        .def("SetFrontImage", &CShopButton::SetFrontImage);
}

luabind::scope SatisfactionViewLuaScope()
{
    using namespace luabind;
    return class_<CSatisfactionView, CWidgetComposition>("CSatisfactionView")
        .def("ShowSatisfaction", &CSatisfactionView::ShowSatisfaction)
        .def("HideSatisfaction", &CSatisfactionView::HideSatisfaction)
        .def("SetSatisfaction", &CSatisfactionView::SetSatisfaction);
}

luabind::scope AmuletCastsLuaScope()
{
    using namespace luabind;
    return def("ConvertToCAmuletPlace", &ConvertTo<CAmuletPlace, CBaseWidget>),
           def("ConvertToCSatisfactionView", &ConvertTo<CSatisfactionView, CBaseWidget>);
}

luabind::scope AmuletLuaScope()
{
    using namespace luabind;
    return class_<CAmulet>("CAmulet")
               .def(constructor<int32_t>())
               .def("GetPrice", &CAmulet::GetPrice)
               .def("GetImage", &CAmulet::GetImage)
               .def("GetScoreValue", &CAmulet::GetScoreValue)
               .def("GetCoinsValue", &CAmulet::GetCoinsValue)
               .def("GetAmuletName", &CAmulet::GetAmuletName)
               .def("LoadAmulets", &LoadAmulets),
           class_<CAmuletPlace, CWidgetComposition>("CAmuletPlace")
               .def("AddScore", &CAmuletPlace::AddScore)
               .def("IsCompleted", &CAmuletPlace::IsCompleted)
               .def("GetScore", &CAmuletPlace::GetScore)
               .def("ClearScore", &CAmuletPlace::ClearScore)
               .def("SetAmulet", &CAmuletPlace::SetAmulet)
               .def("Flash", &CAmuletPlace::Flash)
               .def("GetAmulet", &CAmuletPlace::GetAmulet)
               .def("ClearAmulet", &CAmuletPlace::ClearAmulet)
               .def("GetAmuletImage", &CAmuletPlace::GetAmuletImage)
               .def("IsValidAmulet", &CAmuletPlace::IsValidAmulet)
               .def("GetAmuletBarRect", &CAmuletPlace::GetAmuletBarRect)
               .def("GetCompletePercent", &CAmuletPlace::GetCompletePercent);
}

luabind::scope LifeSceneCastLuaScope()
{
    return luabind::def("ConvertToCLifeScene", &ConvertTo<CLifeScene, CBaseWidget>);
}

luabind::scope GodCastsLuaScope()
{
    using namespace luabind;
    return def("ConvertToCGodPlace", &ConvertTo<CGodPlace, CBaseWidget>),
           def("ConvertToCGlowGodWidget", &ConvertTo<CGlowGodWidget, CBaseWidget>);
}

luabind::scope GodsAndScenesLuaScope()
{
    using namespace luabind;
    return class_<CGodPlace, CWidgetComposition>("CGodPlace")
               .def("ShowGod", &CGodPlace::ShowGod)
               .def("HideGod", &CGodPlace::HideGod)
               .def("StartLevel", &CGodPlace::StartLevel)
               .def("EndLevel", &CGodPlace::EndLevel)
               .def("Highlight", &CGodPlace::Highlight)
               .def("SetSatisfaction", &CGodPlace::SetSatisfaction),
           class_<CLifeScene, CWidgetComposition>("CLifeScene")
               .def("ShowScene", &CLifeScene::ShowScene)
               .def("GetState", &CLifeScene::GetState)
               .def("ChangeDark", &CLifeScene::ChangeDark)
               .def("IsDark", &CLifeScene::IsDark)
               .def("Melt", &CLifeScene::Melt)
               .def("InstantMelt", &CLifeScene::InstantMelt)
               .def("GetMeltRect", &CLifeScene::GetMeltRect)
               .def("GetMeltDirection", &CLifeScene::GetMeltDirection)
               .def("IsAllMelted", &CLifeScene::IsAllMelted)
               .def("GetMeltCount", &CLifeScene::GetMeltCount)
               .def("CacheImage", &CLifeScene::CacheImage),
           class_<CSceneDefinition>("CSceneDefinition").def_readwrite("god_image", &CSceneDefinition::god_image),
           class_<CSceneLoader>("CSceneLoader")
               .def("GetScene", &CSceneLoader::GetScene)
               .def("LoadScenes", &CSceneLoader::LoadScenes);
}

luabind::scope SceneAndSoundFunctionsLuaScope()
{
    using namespace luabind;
    // play_sound is overloaded: a string goes to PlayProgressionSound and its listener, and a
    // number goes to PlaySoundNumber. luabind chooses by the argument type.
    return def("scene_loader", &SceneLoader), def("play_sound", &PlayProgressionSound),
           def("play_sound", &PlaySoundNumber);
}

luabind::scope GlowGodLuaScope()
{
    using namespace luabind;
    // The glow god widget, registered last in the progression group.
    return class_<CGlowGodWidget, CWidgetComposition>("CGlowGodWidget")
        .def("Flash", &CGlowGodWidget::Flash)
        .def("RemoveEternalFlash", &CGlowGodWidget::RemoveEternalFlash)
        .def("DisableGlow", &CGlowGodWidget::DisableGlow)
        .def("IsGlowDisabled", &CGlowGodWidget::IsGlowDisabled);
}

} // namespace kx
