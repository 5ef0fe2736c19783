// Script API of the widget kinds that hold a value or a list: slider, list, scroll bar.
#include "framework/lua/FrameworkApi.h"

#include "framework/gui/CListWidget.h"
#include "framework/gui/CScrollWidget.h"
#include "framework/gui/CSliderWidget.h"
#include "framework/lua/ScriptObjects.h"

#include <luabind/luabind.hpp>

namespace zr {
namespace gui {
namespace {

using Template = const CLoader::CTemplate*;

// The slot passes through ColorSlot first, which raises std::out_of_range naming SetColor for
// values outside its range. Only then is it cast to unsigned for the list. Any number in range is
// accepted, not just the enum's four kinds.
void SetListColor(CListWidget& list, int kind, const Kivo::Color& color)
{
    list.SetColor(unsigned(lua::ColorSlot(kind, "SetColor")), color);
}

} // namespace

// Both constructors go through ScriptConstructor, so a slider a script builds can be given to
// AddWidget. Running this scope again registers the same type a second time, and the registry's
// map keeps only the first entry.
luabind::scope SliderLuaScope()
{
    using namespace luabind;
    using lua::ScriptConstructor;
    // The float insets have no script class: scripts reach only the template form.
    return class_<CSliderWidget, CWidgetComposition>("CSliderWidget")
        .def(ScriptConstructor<CSliderWidget, Template>())
        .def(ScriptConstructor<CSliderWidget, const CImage&, const CImage&, const CFont&, const std::string&,
                               const CInsets<float>&, const std::string&, uint32_t>())
        .def("SetLabelColor", &CSliderWidget::SetLabelColor)
        .def("SetLabelDistance", &CSliderWidget::SetLabelDistance)
        .def("SetValue", &CSliderWidget::SetValue)
        .def("GetValue", &CSliderWidget::GetValue);
}

// The enum puts text_normal, text_selected, text_over and selection on the class, for use as
// SetColor's kind. SetColor is a free function whose first parameter is the list, so luabind binds
// it as a method with the list as self.
luabind::scope ListLuaScope()
{
    using namespace luabind;
    using lua::ScriptConstructor;
    return class_<CListWidget, CWidgetComposition>("CListWidget")
        .def(ScriptConstructor<CListWidget, Template>())
        .enum_("colour kinds")[value("text_normal", CListWidget::text_normal),
                               value("text_selected", CListWidget::text_selected),
                               value("text_over", CListWidget::text_over), value("selection", CListWidget::selection)]
        .def("AddLine", &CListWidget::AddLine)
        .def("EnumLines", &CListWidget::EnumLines)
        .def("GetLine", &CListWidget::GetLine)
        .def("SelectLine", &CListWidget::SelectLine)
        .def("FindLine", &CListWidget::FindLine)
        .def("SetLine", &CListWidget::SetLine)
        .def("SelectedLine", &CListWidget::SelectedLine)
        .def("SetJustification", &CListWidget::SetJustification)
        .def("SetColor", &SetListColor)
        .def("ClearLines", &CListWidget::ClearLines)
        .def("RemoveLine", &CListWidget::RemoveLine);
}

// Value, maximum value and page size each have their own setter here, and nothing in this binding
// checks them against each other.
luabind::scope ScrollLuaScope()
{
    using namespace luabind;
    using lua::ScriptConstructor;
    return class_<CScrollWidget, CWidgetComposition>("CScrollWidget")
        .def(ScriptConstructor<CScrollWidget, Template>())
        .def(ScriptConstructor<CScrollWidget, const CImage&, const CImage&, const CImage&, const CImage&,
                               const std::string&, uint32_t>())
        .def("SetValue", &CScrollWidget::SetValue)
        .def("GetValue", &CScrollWidget::GetValue)
        .def("SetMaxValue", &CScrollWidget::SetMaxValue)
        .def("GetMaxValue", &CScrollWidget::GetMaxValue)
        .def("SetPageSize", &CScrollWidget::SetPageSize)
        .def("GetPageSize", &CScrollWidget::GetPageSize);
}

} // namespace gui
} // namespace zr
