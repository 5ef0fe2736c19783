#pragma once
// Helpers of the particle tests: a node driven with a fixed step, a Lua machine with the particle
// script API, and small fixtures.
#include "framework/lua/CLua.h"
#include "framework/lua/FrameworkApi.h"
#include "framework/particles/CParticleNode.h"
#include "framework/particles/ParticleLuaApi.h"

#include <luabind/luabind.hpp>

#include <memory>
#include <string>

namespace qvtest {

// Runs n updates of dt milliseconds on a started node.
inline void Step(zr::graphics::CParticleNode& node, int n, float dt = 10)
{
    for (int i = 0; i < n; ++i)
        node.Update(dt);
}

// A machine with the framework's script API and then the particle script API, as the game
// registers them; the global "machine" is the machine itself.
class ParticleLua : public zr::lua::CLua {
public:
    explicit ParticleLua(const std::string& id = std::string()) : CLua(id) { EnsureBindings(); }
    void RegisterBindings(lua_State* L) override
    {
        using namespace zr::graphics;
        zr::gui::RegisterFrameworkLuaBindings(L);
        luabind::module(
            L)[ParticleCastLuaScope(), ParticleClassesLuaScope(), FloatVectorLuaScope(), ParticleFactoriesLuaScope()];
        luabind::globals(L)["machine"] = static_cast<zr::lua::CLua*>(this);
    }
};

} // namespace qvtest
