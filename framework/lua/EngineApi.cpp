#include "framework/lua/EngineApi.h"

#include "engine/app/KivoAppBase.h"
#include "engine/resources/ResourceManager.h"
#include "engine/sound/MusicInterface.h"

#include <luabind/luabind.hpp>

namespace zr {
namespace lua {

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
        .property("mMusicInterface", &App::GetMusicInterface, &App::SetMusicInterface)
        .property("mResourceManager", &App::GetResourceManager, &App::SetResourceManager)
        .property("mIsWindowed", &App::IsWindowed, &App::SetWindowed)
        .property("mCustomCursorsEnabled", &App::CustomCursorsEnabled, &App::SetCustomCursorsEnabled)
        .property("mForceFullscreen", &App::IsFullscreenForced, &App::SetForceFullscreen);
}

} // namespace lua
} // namespace zr
