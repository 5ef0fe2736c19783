#include "game/app/LuaBindings.h"

#include "game/app/EngineApi.h"
#include "game/app/GameApi.h"
#include "game/progression/ProgressionApi.h"

namespace kx {

void RegisterLuaBindings(lua_State* state)
{
    // Each group is committed before the next begins: later groups derive from earlier classes.
    RegisterGameLuaBindings(state);
    RegisterEngineAndParticleLuaBindings(state);
    RegisterProgressionLuaBindings(state);
}

} // namespace kx
