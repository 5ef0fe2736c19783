/*
 * Binds the engine's 2D vector and application class to Lua. The application's music and resource
 * parts are exposed only through getter functions, so scripts get plain pointers and cannot assign
 * them. The three flags are bound read-write.
 */
#include "game/app/EngineApi.h"

#include "engine/app/KivoAppBase.h"
#include "engine/graphics/KivoVector2.h"
#include "engine/resources/ResourceManager.h"
#include "engine/sound/MusicInterface.h"
#include "game/app/EnginePointers.h"

#include <luabind/luabind.hpp>
#include <luabind/operator.hpp>

namespace kx {
namespace {

using Kivo::KivoAppBase;

// RawPointer turns the member into a plain pointer, whatever kind of holder it is, and gives null
// when the holder is empty.
Kivo::MusicInterface* MusicOf(const KivoAppBase& app) { return RawPointer(app.mMusicInterface); }
Kivo::ResourceManager* ResourcesOf(const KivoAppBase& app) { return RawPointer(app.mResourceManager); }

} // namespace

luabind::scope VectorLuaScope()
{
    using namespace luabind;
    using V = Kivo::KivoVector2;
    // x and y are writable from scripts; the named methods are bound straight to KivoVector2's own
    // members.
    return class_<V>("CFloatVector")
        .def(constructor<>())
        .def(constructor<float, float>())
        .def_readwrite("x", &V::x)
        .def_readwrite("y", &V::y)
        .def(const_self + other<const V&>())
        .def(const_self - other<const V&>())
        .def(const_self * float())
        .def(const_self / float())
        .def(-const_self)
        .def("Dot", &V::Dot)
        .def("Magnitude", &V::Magnitude)
        .def("MagnitudeSquared", &V::MagnitudeSquared)
        .def("Normalize", &V::Normalize)
        .def("Perp", &V::Perp);
}

luabind::scope KivoAppLuaScope()
{
    using namespace luabind;
    using SwitchMode = void (KivoAppBase::*)(bool, bool, bool);
    // Scripts read the engine's parts but never replace them: those properties are read-only.
    return class_<KivoAppBase>("KivoKivoAppBase")
        .def("GetLoadingThreadProgress", &KivoAppBase::GetLoadingThreadProgress)
        .def("GetMusicVolume", &KivoAppBase::GetMusicVolume)
        .def("GetSfxVolume", &KivoAppBase::GetSfxVolume)
        .def("SetMusicVolume", &KivoAppBase::SetMusicVolume)
        .def("SetSfxVolume", &KivoAppBase::SetSfxVolume)
        .def("EnableCustomCursors", &KivoAppBase::EnableCustomCursors)
        .def("SwitchScreenMode", static_cast<SwitchMode>(&KivoAppBase::SwitchScreenMode))
        .def("Is3DAccelerationSupported", &KivoAppBase::Is3DAccelerationSupported)
        .def("Is3DAccelerationRecommended", &KivoAppBase::Is3DAccelerationRecommended)
        .def("Is3DAccelerated", &KivoAppBase::Is3DAccelerated)
        .def("Shutdown", &KivoAppBase::Shutdown)
        .property("mMusicInterface", &MusicOf)
        .property("mResourceManager", &ResourcesOf)
        .def_readwrite("mIsWindowed", &KivoAppBase::mIsWindowed)
        .def_readwrite("mCustomCursorsEnabled", &KivoAppBase::mCustomCursorsEnabled)
        .def_readwrite("mForceFullscreen", &KivoAppBase::mForceFullscreen);
}

// Both scopes are committed in a single luabind::module call into this state's global namespace.
void RegisterEngineLuaBindings(lua_State* state)
{
    // The particle classes, their actions and emitters and the amulet classes come before the
    // vector; the particle node factories after it; the engine application stays last.
    luabind::module(state)[VectorLuaScope(), KivoAppLuaScope()];
}

} // namespace kx
