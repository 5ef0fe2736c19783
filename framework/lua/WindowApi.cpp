// Script API of the root agent, the windows and the cursor functions.
#include "framework/lua/FrameworkApi.h"

#include "framework/gui/CCursorManager.h"
#include "framework/gui/CKivoWidgetAgent.h"
#include "framework/lua/CLuaWindow.h"
#include "framework/lua/CLua.h"
#include "framework/lua/ScriptObjects.h"

#include "engine/widgets/WidgetManager.h"

#include <luabind/luabind.hpp>

namespace zr {
namespace gui {
namespace {

// Both cursor functions forward to the cursor manager singleton, and force is passed through
// unchanged.
void SetCursor(int cursor, bool force)
{
    CCursorManager::Instance().SetCursor(cursor, force);
}
void ApplyCursor()
{
    CCursorManager::Instance().ApplyCursor();
}

} // namespace

// Every constructor here goes through ScriptConstructor, so agents and windows a script builds can
// be adopted. The base chain CLuaWindow to CBaseWindow to CWidgetComposition lets each of them use
// the composition and widget methods. Both CLuaWindow forms take the CLua* that the window's
// handlers belong to.
luabind::scope WindowLuaScope()
{
    using namespace luabind;
    using lua::ScriptConstructor;
    using Template = const CLoader::CTemplate*;
    return class_<CKivoWidgetAgent, CWidgetComposition>("CKivoWidgetAgent")
               .def(ScriptConstructor<CKivoWidgetAgent, Kivo::WidgetManager*>())
               .def("Pause", &CKivoWidgetAgent::Pause)
               .def("SetWidgetManager", &CKivoWidgetAgent::SetWidgetManager)
               .def("ClearWidgetManager", &CKivoWidgetAgent::ClearWidgetManager),
           class_<CBaseWindow, CWidgetComposition>("CBaseWindow")
               .def(ScriptConstructor<CBaseWindow, Template>())
               .def(ScriptConstructor<CBaseWindow, const CImage&, const std::string&, uint32_t>())
               .def("Close", &CBaseWindow::Close)
               .def("ReturnResult", &CBaseWindow::ReturnResult)
               .def("WaitForResult", &CBaseWindow::WaitForResult),
           class_<CLuaWindow, CBaseWindow>("CLuaWindow")
               .def(ScriptConstructor<CLuaWindow, Template, lua::CLua*>())
               .def(ScriptConstructor<CLuaWindow, lua::CLua*, const CImage&, const std::string&, uint32_t>())
               .def("SetGenericActionHandler", &CLuaWindow::SetGenericActionHandler)
               .def("SetActionHandler", &CLuaWindow::SetActionHandler)
               .def("SetUpdateHandler", &CLuaWindow::SetUpdateHandler);
}

// The cursor calls are free functions in the scope, not methods: SetCursor(cursor, force) and
// ApplyCursor() take no widget.
luabind::scope CursorLuaScope()
{
    using namespace luabind;
    return def("SetCursor", &SetCursor), def("ApplyCursor", &ApplyCursor);
}

} // namespace gui
} // namespace zr
