#include "game/progression/EngineAndParticleApi.h"

#include "framework/particles/ParticleLuaApi.h"
#include "game/progression/ParticleHooks.h"
#include "game/progression/ProgressionWidgetsApi.h"

#include "engine/app/KivoAppBase.h"
#include "engine/resources/ResourceManager.h"
#include "engine/sound/MusicInterface.h"

#include <luabind/luabind.hpp>

namespace kx {

luabind::scope EngineApplicationLuaScope()
{
    using namespace luabind;
    using App = Kivo::KivoAppBase;
    return class_<App>("KivoKivoAppBase")
        .def("GetLoadingThreadProgress", &App::GetLoadingThreadProgress)
        .def("GetMusicVolume", &App::GetMusicVolume)
        .def("GetSfxVolume", &App::GetSfxVolume)
        .def("SetMusicVolume", &App::SetMusicVolume)
        .def("SetSfxVolume", &App::SetSfxVolume)
        .def("EnableCustomCursors", &App::EnableCustomCursors)
        .def("SwitchScreenMode", static_cast<void (App::*)(bool, bool, bool)>(&App::SwitchScreenMode))
        .def("Is3DAccelerationSupported", &App::Is3DAccelerationSupported)
        .def("Is3DAccelerationRecommended", &App::Is3DAccelerationRecommended)
        .def("Is3DAccelerated", &App::Is3DAccelerated)
        .def("Shutdown", &App::Shutdown)
        .def_readwrite("mMusicInterface", &App::mMusicInterface)
        .def_readwrite("mResourceManager", &App::mResourceManager)
        .def_readwrite("mIsWindowed", &App::mIsWindowed)
        .def_readwrite("mCustomCursorsEnabled", &App::mCustomCursorsEnabled)
        .def_readwrite("mForceFullscreen", &App::mForceFullscreen);
}

void RegisterEngineAndParticleLuaBindings(lua_State* state)
{
    using namespace zr::graphics;
    // Scripts can make shape particles and mask moves from here on.
    InstallParticleGameHooks();
    luabind::module(state)[AmuletCastsLuaScope(), ParticleCastLuaScope(), ParticleClassesLuaScope(),
                           FloatVectorLuaScope(), AmuletLuaScope(), ParticleFactoriesLuaScope(),
                           EngineApplicationLuaScope()];
}

} // namespace kx
