/*
 * Builds the luabind scopes for configuration, the integer vector, profiles, score tables and the
 * player. RegisterProgressionLuaBindings joins them with the widget scopes into a single module
 * call. Score rows reach scripts as RecordPlace values. Their properties read the row again on
 * every use, and a write that changes a value marks the records changed.
 */
#include "game/progression/ProgressionApi.h"

#include "framework/gui/CIntVector.h"
#include "game/board/BoardApi.h"
#include "game/core/CGameplayConfig.h"
#include "game/progression/CPlayer.h"
#include "game/progression/CProfileManager.h"
#include "game/progression/CRecords.h"
#include "game/progression/ProgressionWidgetsApi.h"

#include <luabind/luabind.hpp>
#include <luabind/std_shared_ptr_converter.hpp>

namespace kx {
namespace {

// Scripts get a pointer to the singleton. luabind does not adopt a returned raw pointer, so the
// manager keeps ownership.
CProfileManager* ProfileManager()
{
    return &CProfileManager::Instance();
}
CRecords* RecordsManager()
{
    return &CRecords::Instance();
}

// A row as scripts hold it: a place in a table, looked up again on every use. The local table
// grows and is cleared under a row a script keeps; the row then shows what lies at its place, or
// raises the table's out-of-range error, and never reaches freed memory.
struct RecordPlace {
    CRecords* records;
    int32_t table;
    unsigned index;
    // The lookup goes through GetRecord on every access, so a row added or cleared since the place
    // was made shows at once.
    CRecords::Record& Row() const { return records->GetRecord(table, index); }
};

// Bound as a CRecords member, because its first parameter is the table object. The early lookup
// makes a bad index fail at this call rather than at the first field access.
RecordPlace GetRecord(CRecords& records, int32_t table, unsigned index)
{
    records.GetRecord(table, index); // an index past the table is an error now
    return {&records, table, index};
}

// Gives the field type of a pointer to a Record member. For std::string CRecords::Record::*, it
// gives std::string, so SetField's parameter takes the field's own type.
template <class Member> struct FieldOf;
template <class T> struct FieldOf<T CRecords::Record::*> {
    using type = T;
};

// auto deduces a value type, so scripts receive a copy of the field.
template <auto Field> auto GetField(const RecordPlace& place)
{
    return place.Row().*Field;
}

template <auto Field> void SetField(const RecordPlace& place, const typename FieldOf<decltype(Field)>::type& value)
{
    auto& field = place.Row().*Field;
    // Writing an equal value does not call NoteChange, so repeated assignments from scripts do not
    // mark the table changed.
    if (field == value)
        return;
    field = value;
    place.records->NoteChange();
}

} // namespace

luabind::scope GameplayConfigLuaScope()
{
    using namespace luabind;
    using Config = CGameplayConfig::CConfig;
    // GetConfig hands out shared rows, so CConfig is registered with a shared_ptr holder.
    return class_<CGameplayConfig>("CGameplayConfig")
               .def(constructor<int>())
               .def("LoadConfig", &CGameplayConfig::LoadConfig)
               .def("EnumConfigs", &CGameplayConfig::EnumConfigs)
               .def("GetConfig", &CGameplayConfig::GetConfig),
           class_<Config, std::shared_ptr<Config>>("CGameplayConfigCConfig").def("GetParameter", &Config::GetParameter);
}

luabind::scope IntVectorLuaScope()
{
    using namespace luabind;
    using V = zr::gui::CIntVector;
    // luabind chooses between the two constructors by the number of arguments.
    return class_<V>("CIntVector")
        .def(constructor<>())
        .def(constructor<int, int>())
        .def_readwrite("x", &V::x)
        .def_readwrite("y", &V::y);
}

luabind::scope ProfilesLuaScope()
{
    using namespace luabind;
    using Ptr = CProfileManager::ProfilePtr;
    // The casts select each overload. luabind then picks at call time by the Lua argument: a
    // number takes the index form and a string takes the name form.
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
    // Each property is a getter and setter pair on RecordPlace, instantiated for one Record
    // member.
    return class_<RecordPlace>("CRecordsRecord")
               .property("name", &GetField<&Record::name>, &SetField<&Record::name>)
               .property("score", &GetField<&Record::score>, &SetField<&Record::score>)
               .property("level", &GetField<&Record::level>, &SetField<&Record::level>)
               .property("gems", &GetField<&Record::gems>, &SetField<&Record::gems>)
               .property("satisfaction", &GetField<&Record::satisfaction>, &SetField<&Record::satisfaction>)
               .property("generated", &GetField<&Record::generated>, &SetField<&Record::generated>)
               .property("sended", &GetField<&Record::sended>, &SetField<&Record::sended>),
           class_<CRecords>("CRecords")
               .enum_(
                   "score_type")[value("max_local", CRecords::max_local), value("max_daily", CRecords::max_daily),
                                 value("max_global", CRecords::max_global), value("not_started", CRecords::not_started),
                                 value("not_completed", CRecords::not_completed),
                                 value("complete_success", CRecords::complete_success),
                                 value("complete_failure", CRecords::complete_failure)]
               .def("AddRecord", &CRecords::AddRecord)
               .def("GetRecord", &GetRecord)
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

// A single module call registers every scope in this list. Casts come before the classes they
// name.
void RegisterProgressionLuaBindings(lua_State* state)
{
    // The widget classes need CWidgetComposition registered before.
    luabind::module(
        state)[LifeSceneCastLuaScope(), CursorCastLuaScope(), GodCastsLuaScope(), GodsAndScenesLuaScope(),
               CursorLuaScope(), SceneAndSoundFunctionsLuaScope(), GameplayConfigLuaScope(), IntVectorLuaScope(),
               ProfilesLuaScope(), RecordsLuaScope(), PlayerLuaScope(), GlowGodLuaScope()];
}

} // namespace kx
