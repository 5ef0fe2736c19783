#pragma once
// The whole script API, registered once into the general Lua machine at start-up, group after
// group: the framework's, the game's, the engine and particle group, the progression group.
struct lua_State;

namespace kx {

void RegisterLuaBindings(lua_State* state);

} // namespace kx
