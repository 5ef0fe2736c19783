#pragma once
// Script API of the engine application, the particle system and the vector type: the third of
// the game's registrations, after the framework's and the game group. It registers, as one
// group, the casts, the particle classes, CFloatVector, the amulet classes, the
// particle factories and KivoKivoAppBase (framework/lua/EngineApi.h); the factories come after
// the particle classes so that they hold the global names.
#include <luabind/scope.hpp>

struct lua_State;

namespace kx {

// Also installs the game's particle hooks (shape pictures and masks), which the particle
// classes it publishes need.
void RegisterEngineAndParticleLuaBindings(lua_State* state);

} // namespace kx
