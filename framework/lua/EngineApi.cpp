#include "framework/lua/EngineApi.h"

#include "engine/app/KivoAppBase.h"
#include "engine/resources/ResourceManager.h"
#include "engine/sound/MusicInterface.h"

#include <luabind/luabind.hpp>

#include <stdexcept>

namespace zr {
namespace lua {

namespace {

// The resource groups, the loading thread and the cursors use the resource manager without
// asking whether there is one: a script may replace it but not take it away. The music
// interface may be absent (sound off), so a script may clear it.
void SetResourceManagerFromScript(Kivo::KivoAppBase& app, Kivo::ResourceManager* manager)
{
    if (!manager)
        throw std::invalid_argument("mResourceManager cannot be set to nil");
    app.SetResourceManager(manager);
}

} // namespace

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
        .property("mResourceManager", &App::GetResourceManager, &SetResourceManagerFromScript)
        .property("mIsWindowed", &App::IsWindowed, &App::SetWindowed)
        .property("mCustomCursorsEnabled", &App::CustomCursorsEnabled, &App::SetCustomCursorsEnabled)
        .property("mForceFullscreen", &App::IsFullscreenForced, &App::SetForceFullscreen);
}

} // namespace lua
} // namespace zr
