#include "game/progression/EngineAndParticleApi.h"

#include "framework/lua/EngineApi.h"
#include "framework/particles/ParticleLuaApi.h"
#include "game/progression/ParticleHooks.h"
#include "game/progression/ProgressionWidgetsApi.h"

#include <luabind/luabind.hpp>

namespace kx {

void RegisterEngineAndParticleLuaBindings(lua_State* state)
{
    using namespace zr::graphics;
    // Scripts can make shape particles and mask moves from here on.
    InstallParticleGameHooks();
    luabind::module(
        state)[AmuletCastsLuaScope(), ParticleCastLuaScope(), ParticleClassesLuaScope(), FloatVectorLuaScope(),
               AmuletLuaScope(), ParticleFactoriesLuaScope(), zr::lua::EngineApplicationLuaScope()];
}

} // namespace kx
