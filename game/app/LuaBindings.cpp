#include "game/app/LuaBindings.h"

#include "framework/lua/FrameworkApi.h"
#include "game/app/ApplicationApi.h"
#include "game/app/GameApi.h"
#include "game/app/ScriptSaveFiles.h"
#include "game/progression/EngineAndParticleApi.h"
#include "game/progression/ProgressionApi.h"

namespace kx {

void RegisterLuaBindings(lua_State* state)
{
    // Each group is committed before the next begins: later groups derive from earlier classes.
    zr::gui::RegisterFrameworkLuaBindings(state);
    RegisterGameLuaBindings(state);
    RegisterEngineAndParticleLuaBindings(state);
    RegisterProgressionLuaBindings(state);
    RegisterApplicationLuaBindings(state);
    RegisterScriptSaveFiles(state);
}

} // namespace kx
