// The cast functions: a widget reached through GetWidget or an action's sender, typed as the
// named class so that its functions can be called; nil when it is of another class.
#include "framework/lua/FrameworkApi.h"

#include "framework/gui/CImageWidget.h"
#include "framework/gui/CLuaWindow.h"
#include "framework/lua/ScriptObjects.h"

#include <luabind/luabind.hpp>

namespace zr {
namespace gui {

luabind::scope WidgetCastLuaScope()
{
    using namespace luabind;
    using lua::ConvertTo;
    return def("ConvertToCWidgetComposition", &ConvertTo<CWidgetComposition, CBaseWidget>),
           def("ConvertToCBaseWindow", &ConvertTo<CBaseWindow, CBaseWidget>),
           def("ConvertToCImageWidget", &ConvertTo<CImageWidget, CBaseWidget>),
           def("ConvertToCLuaWindow", &ConvertTo<CLuaWindow, CBaseWidget>);
}

} // namespace gui
} // namespace zr
