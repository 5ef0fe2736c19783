#include "game/progression/ProgressionApi.h"

#include "game/app/ApplicationApi.h"
#include "game/app/CGameplayConfig.h"
#include "game/board/BoardApi.h"
#include "game/progression/CPlayer.h"
#include "game/progression/CProfileManager.h"
#include "game/progression/CRecords.h"
#include "game/progression/ProgressionWidgetsApi.h"

#include <luabind/luabind.hpp>
#include <luabind/std_shared_ptr_converter.hpp>

namespace kx {
namespace {

CProfileManager* ProfileManager() { return &CProfileManager::Instance(); }
CRecords* RecordsManager() { return &CRecords::Instance(); }

} // namespace

luabind::scope GameplayConfigLuaScope()
{
    using namespace luabind;
    using Config = CGameplayConfig::CConfig;
    return class_<CGameplayConfig>("CGameplayConfig")
               .def(constructor<int>())
               .def("LoadConfig", &CGameplayConfig::LoadConfig)
               .def("EnumConfigs", &CGameplayConfig::EnumConfigs)
               .def("GetConfig", &CGameplayConfig::GetConfig),
           class_<Config, std::shared_ptr<Config>>("CGameplayConfigCConfig").def("GetParameter", &Config::GetParameter);
}

luabind::scope ProfilesLuaScope()
{
    using namespace luabind;
    using Ptr = CProfileManager::ProfilePtr;
    return class_<CProfileManager>("CProfileManager")
               .def("CreateProfile", &CProfileManager::CreateProfile)
               .def("DeleteProfile", &CProfileManager::DeleteProfile)
               .def("EnumProfiles", &CProfileManager::EnumProfiles)
               .def("GetCurrentProfile", &CProfileManager::GetCurrentProfile)
               .def("GetProfile", static_cast<Ptr (CProfileManager::*)(unsigned) const>(&CProfileManager::GetProfile))
               .def("GetProfile",
                    static_cast<Ptr (CProfileManager::*)(const std::string&) const>(&CProfileManager::GetProfile))
               .def("SetCurrentProfile",
                    static_cast<void (CProfileManager::*)(unsigned)>(&CProfileManager::SetCurrentProfile))
               .def("SetCurrentProfile",
                    static_cast<void (CProfileManager::*)(const std::string&)>(&CProfileManager::SetCurrentProfile)),
           class_<CProfile, std::shared_ptr<CProfile>>("CProfile")
               .def("PrepareSave", &CProfile::PrepareSave)
               .def("IsSaved", &CProfile::IsSaved)
               .def("ClearSave", &CProfile::ClearSave)
               .def("GetSaveFileNum", &CProfile::GetSaveFileNum)
               .def("SetName", &CProfile::SetName)
               .def("GetName", &CProfile::GetName)
               .def("IsHintsEnabled", &CProfile::IsHintsEnabled)
               .def("EnableHints", &CProfile::EnableHints)
               .def("SetGodImage", &CProfile::SetGodImage)
               .def("GetGodImage", &CProfile::GetGodImage),
           def("profile_manager", &ProfileManager);
}

luabind::scope RecordsLuaScope()
{
    using namespace luabind;
    using Record = CRecords::Record;
    return class_<Record>("CRecordsRecord")
               .def_readwrite("name", &Record::name)
               .def_readwrite("score", &Record::score)
               .def_readwrite("level", &Record::level)
               .def_readwrite("gems", &Record::gems)
               .def_readwrite("satisfaction", &Record::satisfaction)
               .def_readwrite("generated", &Record::generated)
               .def_readwrite("sended", &Record::sended),
           class_<CRecords>("CRecords")
               .enum_("score_type")[value("max_local", CRecords::max_local), value("max_daily", CRecords::max_daily),
                                    value("max_global", CRecords::max_global),
                                    value("not_started", CRecords::not_started),
                                    value("not_completed", CRecords::not_completed),
                                    value("complete_success", CRecords::complete_success),
                                    value("complete_failure", CRecords::complete_failure)]
               .def("AddRecord", &CRecords::AddRecord)
               .def("GetRecord", &CRecords::GetRecord)
               .def("UpdateOnlineScores", &CRecords::UpdateOnlineScores)
               .def("IsUpdateComplete", &CRecords::IsUpdateComplete)
               .def("AbortOnlineUpdate", &CRecords::AbortOnlineUpdate)
               .def("ClearRecords", &CRecords::ClearRecords)
               .def("SetUrl", &CRecords::SetUrl)
               .def("IsOnlineAvailable", &CRecords::IsOnlineAvailable),
           def("records_manager", &RecordsManager);
}

luabind::scope PlayerLuaScope()
{
    using namespace luabind;
    return class_<CPlayer>("CPlayer")
        .enum_("gift")[value("gift_lotus", CPlayer::gift_lotus), value("gift_food", CPlayer::gift_food),
                       value("gift_aroma", CPlayer::gift_aroma)]
        .def("GetLives", &CPlayer::GetLives)
        .def("SetLives", &CPlayer::SetLives)
        .def("GetLevel", &CPlayer::GetLevel)
        .def("SetLevel", &CPlayer::SetLevel)
        .def("GetGlobalScore", &CPlayer::GetGlobalScore)
        .def("SetGlobalScore", &CPlayer::SetGlobalScore)
        .def("GetCoins", &CPlayer::GetCoins)
        .def("AddCoins", &CPlayer::AddCoins)
        .def("SetCoins", &CPlayer::SetCoins)
        .def("GetGiftCount", &CPlayer::GetGiftCount)
        .def("SetGiftCount", &CPlayer::SetGiftCount)
        .def("EnumAmulets", &CPlayer::EnumAmulets)
        .def("GetAmulet", &CPlayer::GetAmulet)
        .def("LastAddedAmulet", &CPlayer::LastAddedAmulet)
        .def("AddAmulet", &CPlayer::AddAmulet)
        .def("IsBoughtAmulet", &CPlayer::IsBoughtAmulet)
        .def("AddLevelSatisfaction", &CPlayer::AddLevelSatisfaction)
        .def("GetOverallSatisfaction", &CPlayer::GetOverallSatisfaction)
        .def("GetOverallCoins", &CPlayer::GetOverallCoins)
        .def("Save", &CPlayer::Save)
        .def("Load", &CPlayer::Load);
}

void RegisterProgressionLuaBindings(lua_State* state)
{
    // The widget classes need CWidgetComposition registered before.
    luabind::module(state)[LifeSceneCastLuaScope(), CursorCastLuaScope(), GodCastsLuaScope(),
                           GodsAndScenesLuaScope(), CursorLuaScope(), SceneAndSoundFunctionsLuaScope(),
                           GameplayConfigLuaScope(), IntVectorLuaScope(), ApplicationLuaScope(), ProfilesLuaScope(),
                           RecordsLuaScope(), ShellLuaScope(), PlayerLuaScope(), GlowGodLuaScope(),
                           LayerWidgetLuaScope()];
}

} // namespace kx
