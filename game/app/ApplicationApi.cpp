#include "game/app/ApplicationApi.h"

#include "game/app/CAppState.h"
#include "game/app/CApplication.h"
#include "game/app/CLuaLayerWidget.h"
#include "framework/lua/ScriptObjects.h"

#include <luabind/luabind.hpp>

namespace kx {
namespace {

// The process's application, whichever it is.
CApplication* Application()
{
    return dynamic_cast<CApplication*>(Kivo::gApp);
}

// A state the script built is taken out of its hands; nil leaves the application without a state;
// a state the tree already holds (the current one) keeps its owner.
void ChangeStateFromScript(CApplication& app, CAppState* state, lua_State* L)
{
    if (!state)
        app.ChangeState(nullptr);
    else if (!state->weak_from_this().expired())
        app.ChangeState(std::static_pointer_cast<CAppState>(state->shared_from_this()));
    else
        zr::lua::AdoptFromScript(L, state, "ChangeState",
                                 [&](const std::shared_ptr<CAppState>& s) { app.ChangeState(s); });
}

// The parameters are not passed on: nothing is ever run with arguments a script chose.
void ShellExecute(const std::string& file, const std::string&)
{
    if (CApplication* app = Application())
        app->OpenDocument(file);
}

} // namespace

luabind::scope ApplicationLuaScope()
{
    using namespace luabind;
    return class_<CApplication, Kivo::KivoAppBase>("CApplication")
        .def("ChangeState", &ChangeStateFromScript)
        .def("PauseState", &CApplication::PauseState)
        .def("Shutdown", &CApplication::Shutdown)
        .def("Minimize", &CApplication::Minimize)
        .def("Save", &CApplication::Save)
        .def("Load", &CApplication::Load)
        .def("IsCheatsEnabled", &CApplication::IsCheatsEnabled);
}

luabind::scope ShellLuaScope()
{
    return luabind::def("ShellExecute", &ShellExecute);
}

luabind::scope LayerWidgetLuaScope()
{
    using namespace luabind;
    return class_<CLuaLayerWidget, zr::gui::CBaseWidget>("CLuaLayerWidget")
        .def(zr::lua::ScriptConstructor<CLuaLayerWidget, const std::string&, uint32_t>());
}

void RegisterApplicationLuaBindings(lua_State* state)
{
    luabind::module(state)[ApplicationLuaScope(), ShellLuaScope(), LayerWidgetLuaScope()];
}

} // namespace kx
