#include "game/app/LuaBindings.h"

#include "framework/gui/CBaseWindow.h"
#include "framework/gui/CKivoWidgetAgent.h"
#include "framework/gui/CLuaWindow.h"
#include "framework/lua/CLua.h"
#include "game/app/EngineApi.h"
#include "game/app/GameApi.h"
#include "game/progression/ProgressionApi.h"

#include <luabind/luabind.hpp>

namespace kx {
namespace {

// The framework classes the game's classes derive from and start-up hands to the scripts,
// until the framework registers its whole script API itself.
void RegisterFrameworkBases(lua_State* state)
{
    using namespace luabind;
    using namespace zr::gui;
    module(state)[class_<CBaseWidget>("CBaseWidget").def("GetId", &CBaseWidget::GetId),
                  class_<CWidgetComposition, CBaseWidget>("CWidgetComposition")
                      .def("GetWidget", +[](CWidgetComposition& c, const std::string& id) { return c.GetWidget(id).get(); }),
                  class_<CKivoWidgetAgent, CWidgetComposition>("CKivoWidgetAgent"),
                  class_<CBaseWindow, CWidgetComposition>("CBaseWindow"),
                  class_<CLuaWindow, CBaseWindow>("CLuaWindow"), class_<zr::lua::CLua>("CLua")];
}

} // namespace

void RegisterLuaBindings(lua_State* state)
{
    // Each group is committed before the next begins: later groups derive from earlier classes.
    RegisterFrameworkBases(state);
    RegisterGameLuaBindings(state);
    RegisterEngineLuaBindings(state);
    RegisterProgressionLuaBindings(state);
}

} // namespace kx
