#pragma once
// The game group of the script API: cast functions, the constants functions, the loading screen,
// the music interface, the application states and the key codes; the board's classes join it as
// they come. Registered after the framework's groups and before the engine and progression ones.
struct lua_State;

namespace kx {

void RegisterGameLuaBindings(lua_State* state);

} // namespace kx
