// Script API of the widget base classes. A script's widget becomes a composition's child through
// AddWidget, which takes it out of the script's hands; every other widget a script sees is a
// reference to one the tree owns.
#include "framework/lua/FrameworkApi.h"

#include "framework/gui/CWidgetComposition.h"
#include "framework/lua/ScriptObjects.h"

#include <luabind/luabind.hpp>

namespace zr {
namespace gui {
namespace {

// luabind fills the lua_State* parameter with the calling state without taking a script argument.
// AdoptFromScript finds the Lua value on this call's stack that owns widget. It raises
// std::logic_error for nil or an already owned widget. If composition.AddWidget throws, the script
// keeps the widget.
void AddWidget(CWidgetComposition& composition, CBaseWidget* widget, lua_State* L)
{
    lua::AdoptFromScript(L, widget, "AddWidget",
                         [&](const std::shared_ptr<CBaseWidget>& w) { composition.AddWidget(w); });
}

// The composition keeps its shared pointer, and Lua receives only the raw pointer as a reference.
// An id with no match gives an empty pointer, which reaches Lua as nil.
CBaseWidget* GetWidget(const CWidgetComposition& composition, const std::string& id)
{
    return composition.GetWidget(id).get();
}

} // namespace

luabind::scope WidgetBaseLuaScope()
{
    using namespace luabind;
    using lua::ByValue;
    // The base widget has a ScriptConstructor, so even a bare CBaseWidget a script builds can be
    // adopted. CWidgetComposition binds no constructor, so scripts reach compositions only through
    // subclasses or references. The two RemoveWidget overloads share one name, and luabind picks
    // between them by argument: a widget or an id string.
    return class_<CBaseWidget>("CBaseWidget")
               .def(lua::ScriptConstructor<CBaseWidget, const std::string&, uint32_t>())
               .def("GetParent", &CBaseWidget::GetParent)
               .def("Disable", &CBaseWidget::Disable)
               .def("SetId", &CBaseWidget::SetId)
               .def("GetId", &CBaseWidget::GetId)
               .def("GetTypeId", &CBaseWidget::GetTypeId)
               .def("MoveTo", &CBaseWidget::MoveTo)
               .def("Resize", &CBaseWidget::Resize)
               .def("GetRect", &ByValue<&CBaseWidget::GetRect>::Get)
               .def("Inside", &CBaseWidget::Inside)
               .def("SetLayer", &CBaseWidget::SetLayer)
               .def("GetLayer", &CBaseWidget::GetLayer)
               .def("Hide", &CBaseWidget::Hide)
               .def("IsVisible", &CBaseWidget::IsVisible)
               .def("IsEnabled", &CBaseWidget::IsEnabled)
               .def("SetModal", &CBaseWidget::SetModal)
               .def("IsModal", &CBaseWidget::IsModal)
               .def("GetAbsPos", &CBaseWidget::GetAbsPos),
           class_<CWidgetComposition, CBaseWidget>("CWidgetComposition")
               .def("AddWidget", &AddWidget)
               .def("RemoveWidget",
                    static_cast<bool (CWidgetComposition::*)(CBaseWidget*)>(&CWidgetComposition::RemoveWidget))
               .def("RemoveWidget",
                    static_cast<bool (CWidgetComposition::*)(const std::string&)>(&CWidgetComposition::RemoveWidget))
               .def("GetWidget", &GetWidget)
               .def("ClearWidgets", &CWidgetComposition::ClearWidgets)
               .def("OnAction", &CWidgetComposition::OnAction);
}

} // namespace gui
} // namespace zr
