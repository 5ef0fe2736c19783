#pragma once
// Script API of the progression classes. Each part is a luabind scope, so that the progression
// group registers as one: RegisterProgressionLuaBindings joins them in the order scripts see
// them documented (gods and scenes, cursor, sounds, configuration, integer vector, profiles, score
// tables, player, widgets); the application's own classes (game/app) follow it.
#include <luabind/scope.hpp>

struct lua_State;

namespace kx {

// CIntVector with x, y.
luabind::scope IntVectorLuaScope();
// CGameplayConfig and CGameplayConfigCConfig (rows are shared with the scripts that hold them).
luabind::scope GameplayConfigLuaScope();
// CProfileManager, CProfile and the global profile_manager. Profiles are held by shared pointer,
// so a profile a script holds stays valid after DeleteProfile.
luabind::scope ProfilesLuaScope();
// CRecordsRecord, CRecords with its constants and the global records_manager.
luabind::scope RecordsLuaScope();
// CPlayer with its gift kinds; counts, scores and levels cross as signed integers.
luabind::scope PlayerLuaScope();

// The progression group; the framework's widget classes must be registered before it.
void RegisterProgressionLuaBindings(lua_State* state);

} // namespace kx
