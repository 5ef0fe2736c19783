// The cast functions: a widget reached through GetWidget or an action's sender, typed as the
// named class so that its functions can be called; nil when it is of another class.
#include "framework/lua/FrameworkApi.h"

#include "framework/gui/CButtonWidget.h"
#include "framework/gui/CCheckboxWidget.h"
#include "framework/gui/CEditWidget.h"
#include "framework/lua/CFlashHintWidget.h"
#include "framework/gui/CFlashWidget.h"
#include "framework/gui/CImageWidget.h"
#include "framework/gui/CLabelWidget.h"
#include "framework/gui/CListWidget.h"
#include "framework/lua/CLuaWindow.h"
#include "framework/gui/CScrollWidget.h"
#include "framework/gui/CSliderWidget.h"
#include "framework/lua/ScriptObjects.h"

#include <luabind/luabind.hpp>

namespace zr {
namespace gui {

luabind::scope WidgetCastLuaScope()
{
    using namespace luabind;
    using lua::ConvertTo;
    return def("ConvertToCWidgetComposition", &ConvertTo<CWidgetComposition, CBaseWidget>),
           def("ConvertToCButtonWidget", &ConvertTo<CButtonWidget, CBaseWidget>),
           def("ConvertToCBaseWindow", &ConvertTo<CBaseWindow, CBaseWidget>),
           def("ConvertToCCheckboxWidget", &ConvertTo<CCheckboxWidget, CBaseWidget>),
           def("ConvertToCEditWidget", &ConvertTo<CEditWidget, CBaseWidget>),
           def("ConvertToCImageWidget", &ConvertTo<CImageWidget, CBaseWidget>),
           def("ConvertToCLabelWidget", &ConvertTo<CLabelWidget, CBaseWidget>),
           def("ConvertToCLuaWindow", &ConvertTo<CLuaWindow, CBaseWidget>),
           def("ConvertToCSliderWidget", &ConvertTo<CSliderWidget, CBaseWidget>),
           def("ConvertToCListWidget", &ConvertTo<CListWidget, CBaseWidget>),
           def("ConvertToCFlashWidget", &ConvertTo<CFlashWidget, CBaseWidget>),
           def("ConvertToCFlashHintWidget", &ConvertTo<CFlashHintWidget, CBaseWidget>),
           def("ConvertToCScrollWidget", &ConvertTo<CScrollWidget, CBaseWidget>);
}

} // namespace gui
} // namespace zr
