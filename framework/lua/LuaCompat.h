#pragma once
// The standard functions of Lua 5.0, which the scripts are written for, that the linked Lua no longer has,
// rebuilt from what it has, so that the game's scripts run unchanged.
struct lua_State;

namespace zr {
namespace lua {

// Adds table.getn, table.setn, table.foreach, table.foreachi, math.mod, string.gfind and
// gcinfo where they are missing.
void OpenCompatFunctions(lua_State* state);

} // namespace lua
} // namespace zr
