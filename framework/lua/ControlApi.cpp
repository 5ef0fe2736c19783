// Script API of the widget kinds that show a picture or text and take clicks or typing.
#include "framework/lua/FrameworkApi.h"

#include "framework/gui/CButtonWidget.h"
#include "framework/gui/CCheckboxWidget.h"
#include "framework/gui/CEditWidget.h"
#include "framework/gui/CHyperlinkWidget.h"
#include "framework/gui/CImageWidget.h"
#include "framework/gui/CLabelWidget.h"
#include "framework/lua/ScriptObjects.h"

#include <luabind/luabind.hpp>

namespace zr {
namespace gui {
namespace {

using Template = const CLoader::CTemplate*;

void SetHyperlinkColor(CHyperlinkWidget& link, int state, const Kivo::Color& color)
{
    link.SetColor(lua::ColorSlot(state, "SetColor"), color);
}

} // namespace

luabind::scope ButtonLuaScope()
{
    using namespace luabind;
    using lua::ScriptConstructor;
    return class_<CButtonWidget, CWidgetComposition>("CButtonWidget")
        .def(ScriptConstructor<CButtonWidget, const CImage&, const CFont&, const std::string&, const std::string&,
                               uint32_t>())
        .def(ScriptConstructor<CButtonWidget, Template>())
        .enum_("states")[value("normal", CButtonWidget::normal), value("over", CButtonWidget::over),
                         value("pressed", CButtonWidget::pressed), value("disabled", CButtonWidget::disabled),
                         value("state_count", CButtonWidget::state_count)]
        .def("DisableButton", &CButtonWidget::DisableButton)
        .def("GetState", &CButtonWidget::GetState)
        .def("SetText", &CButtonWidget::SetText);
}

luabind::scope CheckboxLuaScope()
{
    using namespace luabind;
    using lua::ScriptConstructor;
    return class_<CCheckboxWidget, CWidgetComposition>("CCheckboxWidget")
        .def(ScriptConstructor<CCheckboxWidget, const CImage&, const CFont&, const std::string&, const std::string&,
                               uint32_t>())
        .def(ScriptConstructor<CCheckboxWidget, Template>())
        .enum_("label positions")[value("pos_left", CCheckboxWidget::pos_left),
                                  value("pos_right", CCheckboxWidget::pos_right),
                                  value("pos_top", CCheckboxWidget::pos_top),
                                  value("pos_bottom", CCheckboxWidget::pos_bottom)]
        .def("SetLabelColor", &CCheckboxWidget::SetLabelColor)
        .def("SetLabelDistance", &CCheckboxWidget::SetLabelDistance)
        .def("SetLabelPos", &CCheckboxWidget::SetLabelPos)
        .def("Check", &CCheckboxWidget::Check)
        .def("IsChecked", &CCheckboxWidget::IsChecked);
}

luabind::scope EditLuaScope()
{
    using namespace luabind;
    using lua::ScriptConstructor;
    // The float insets have no script class: scripts reach only the template form.
    return class_<CEditWidget, CWidgetComposition>("CEditWidget")
        .def(ScriptConstructor<CEditWidget, const std::string&, const CImage&, const CFont&, const CInsets<float>&,
                               const std::string&, uint32_t>())
        .def(ScriptConstructor<CEditWidget, Template>())
        .enum_("colour kinds")[value("color_text", CEditWidget::color_text),
                               value("color_selected_text", CEditWidget::color_selected_text),
                               value("color_selection", CEditWidget::color_selection)]
        .def("SetColor", &CEditWidget::SetColor)
        .def("Activate", &CEditWidget::Activate)
        .def("SetText", &CEditWidget::SetText)
        .def("GetText", &CEditWidget::GetText)
        .def("SelectText", &CEditWidget::SelectText)
        .def("SetJustification", &CEditWidget::SetJustification);
}

luabind::scope ImageWidgetLuaScope()
{
    using namespace luabind;
    using lua::ScriptConstructor;
    return class_<CImageWidget, CBaseWidget>("CImageWidget")
        .def(ScriptConstructor<CImageWidget, Template>())
        .def(ScriptConstructor<CImageWidget, const std::string&, const std::string&, uint32_t>())
        .def(ScriptConstructor<CImageWidget, const CImage&, const std::string&, uint32_t>())
        .def("SetImage", static_cast<void (CImageWidget::*)(const std::string&)>(&CImageWidget::SetImage))
        .def("SetImage", static_cast<void (CImageWidget::*)(const CImage&)>(&CImageWidget::SetImage))
        .def("GetImage", static_cast<CImage& (CImageWidget::*)()>(&CImageWidget::GetImage));
}

luabind::scope LabelLuaScope()
{
    using namespace luabind;
    using lua::ByValue;
    using lua::ScriptConstructor;
    return class_<CLabelWidget, CBaseWidget>("CLabelWidget")
        .def(ScriptConstructor<CLabelWidget, Template>())
        .def(ScriptConstructor<CLabelWidget, const CFont&, const std::string&, int, const std::string&, uint32_t>())
        .enum_("flags")[value("wrap_text", CLabelWidget::wrap_text), value("fit_size", CLabelWidget::fit_size),
                        value("single_line", CLabelWidget::single_line)]
        .def("SetText", &CLabelWidget::SetText)
        .def("GetText", &CLabelWidget::GetText)
        .def("SetJustification", &CLabelWidget::SetJustification)
        .def("GetJustification", &CLabelWidget::GetJustification)
        .def("SetColor", &CLabelWidget::SetColor)
        .def("GetColor", &ByValue<&CLabelWidget::GetColor>::Get)
        .def("SetFlags", &CLabelWidget::SetFlags)
        .def("GetFlags", &CLabelWidget::GetFlags)
        .def("AddFlags", &CLabelWidget::AddFlags)
        .def("RemFlags", &CLabelWidget::RemFlags);
}

luabind::scope HyperlinkLuaScope()
{
    using namespace luabind;
    using lua::ScriptConstructor;
    return class_<CHyperlinkWidget, CWidgetComposition>("CHyperlinkWidget")
        .def(ScriptConstructor<CHyperlinkWidget, Template>())
        .def(ScriptConstructor<CHyperlinkWidget, const CFont&, const std::string&, const std::string&, uint32_t>())
        .def("SetJustification", &CHyperlinkWidget::SetJustification)
        .def("GetJustification", &CHyperlinkWidget::GetJustification)
        .def("SetColor", &SetHyperlinkColor);
}

} // namespace gui
} // namespace zr
