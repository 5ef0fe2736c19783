/*
 * Registers the game group of the Lua API in one luabind module. It holds wrappers for casting to
 * CGame and starting the loading thread, the loading-screen and application-state classes, the
 * music interface, and scopes supplied by the board and progression files. CLoading and CAppState
 * are declared with the framework's CLuaWindow as base, and CGame and CMainMenu with CAppState.
 */
#include "game/app/GameApi.h"

#include "engine/app/KivoAppBase.h"
#include "engine/sound/MusicInterface.h"
#include "framework/lua/CLua.h"
#include "framework/lua/ScriptObjects.h"
#include "game/app/CGame.h"
#include "game/app/CLoading.h"
#include "game/app/CMainMenu.h"
#include "game/app/ConstantsApi.h"
#include "game/board/BoardApi.h"
#include "game/progression/ProgressionWidgetsApi.h"

#include <luabind/luabind.hpp>

namespace kx {
namespace {

// Carries the key-code constants; scripts read keycodes.KEYCODE_SPACE.
struct KeyCodes { };

CGame* ConvertToCGame(zr::gui::CBaseWidget* widget)
{
    // dynamic_cast gives null, which scripts see as nil, when the widget is not a CGame; a null
    // widget also gives null.
    return dynamic_cast<CGame*>(widget);
}

void StartLoading()
{
    // When no application instance exists yet, the call does nothing.
    if (Kivo::gApp)
        Kivo::gApp->LaunchLoadingThread();
}

} // namespace

void RegisterGameLuaBindings(lua_State* state)
{
    using namespace luabind;
    using zr::gui::CLoader;
    using zr::lua::ScriptConstructor;
    using Music = Kivo::MusicInterface;
    // Scripts build the loading screen from a template, the Lua machine, a fade time and a splash
    // time, then queue pictures with AddSplash.
    module(state)[
        // Cast functions first.
        BoardCastLuaScope(), ShopButtonCastLuaScope(), def("ConvertToCGame", &ConvertToCGame),
        ConstantsLoaderLuaScope(), def("__start_loading", &StartLoading),
        class_<CLoading, zr::gui::CLuaWindow>("CLoading")
            .def(ScriptConstructor<CLoading, const CLoader::CTemplate*, zr::lua::CLua*, float, float>())
            .def("AddSplash", &CLoading::AddSplash),
        class_<Music>("KivoMusicInterface")
            .def("LoadMusic", &Music::LoadMusic)
            .def("PlayMusic", &Music::PlayMusic)
            .def("StopMusic", &Music::StopMusic)
            .def("StopAllMusic", &Music::StopAllMusic)
            .def("FadeIn", &Music::FadeIn)
            .def("FadeInPlaying", &Music::FadeInPlaying)
            .def("FadeOut", &Music::FadeOut)
            .def("IsPlaying", &Music::IsPlaying)
            .def("SetVolume", &Music::SetVolume)
            .def("SetSongVolume", &Music::SetSongVolume),
        ShopButtonLuaScope(),
        class_<CAppState, zr::gui::CLuaWindow>("CAppState")
            .def("SetPause", &CAppState::SetPause)
            .def("IsPaused", &CAppState::IsPaused)
            .def("GotFocus", &CAppState::GotFocus)
            .def("LostFocus", &CAppState::LostFocus),
        class_<CGame, CAppState>("CGame")
            .def(ScriptConstructor<CGame, const CLoader::CTemplate*, zr::lua::CLua*>())
            .def("SetNeedSaving", &CGame::SetNeedSaving),
        class_<CMainMenu, CAppState>("CMainMenu")
            .def(ScriptConstructor<CMainMenu, const CLoader::CTemplate*, zr::lua::CLua*>()),
        BoardLuaScope(), class_<KeyCodes>("keycodes").enum_("codes")[value("KEYCODE_SPACE", 32)],
        ConstantsReadersLuaScope(), PurgeShapesLuaScope(), SatisfactionViewLuaScope()];
}

} // namespace kx
