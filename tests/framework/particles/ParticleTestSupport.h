#pragma once
// Helpers of the particle tests: a node driven with a fixed step, a Lua machine with the particle
// script API, and small fixtures.
#include "framework/gui/CBaseWidget.h"
#include "framework/gui/CImage.h"
#include "framework/lua/CLua.h"
#include "framework/particles/CParticleNode.h"
#include "framework/particles/ParticleLuaApi.h"

#include "engine/graphics/Color.h"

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

// The framework classes the particle API names, for machines that do not have the framework's
// own registration: only what these tests call.
inline luabind::scope FrameworkStandInScope()
{
    using namespace luabind;
    return class_<zr::gui::CBaseWidget>("CBaseWidget").def("GetId", &zr::gui::CBaseWidget::GetId),
           class_<Kivo::Color>("CColor")
               .def(constructor<int, int, int>())
               .def(constructor<int, int, int, int>())
               .def_readwrite("mRed", &Kivo::Color::mRed)
               .def_readwrite("mGreen", &Kivo::Color::mGreen)
               .def_readwrite("mBlue", &Kivo::Color::mBlue)
               .def_readwrite("mAlpha", &Kivo::Color::mAlpha),
           class_<zr::gui::CImage>("CImage").def("GetScale", &zr::gui::CImage::GetScale), class_<zr::lua::CLua>("CLua");
}

// A machine with the particle script API (and, first, stand-ins for the framework classes it
// names); the global "machine" is the machine itself.
class ParticleLua : public zr::lua::CLua {
public:
    explicit ParticleLua(const std::string& id = std::string()) : CLua(id) { EnsureBindings(); }
    void RegisterBindings(lua_State* L) override
    {
        using namespace zr::graphics;
        luabind::module(L)[FrameworkStandInScope()];
        luabind::module(
            L)[ParticleCastLuaScope(), ParticleClassesLuaScope(), FloatVectorLuaScope(), ParticleFactoriesLuaScope()];
        luabind::globals(L)["machine"] = static_cast<zr::lua::CLua*>(this);
    }
};

} // namespace qvtest
