// Script API of the widget kinds that show a picture or text and take clicks.
#include "framework/lua/FrameworkApi.h"

#include "framework/gui/CImageWidget.h"
#include "framework/lua/ScriptObjects.h"

#include <luabind/luabind.hpp>

namespace zr {
namespace gui {

luabind::scope ImageWidgetLuaScope()
{
    using namespace luabind;
    using lua::ScriptConstructor;
    return class_<CImageWidget, CBaseWidget>("CImageWidget")
        .def(ScriptConstructor<CImageWidget, const CLoader::CTemplate*>())
        .def(ScriptConstructor<CImageWidget, const std::string&, const std::string&, uint32_t>())
        .def(ScriptConstructor<CImageWidget, const CImage&, const std::string&, uint32_t>())
        .def("SetImage", static_cast<void (CImageWidget::*)(const std::string&)>(&CImageWidget::SetImage))
        .def("SetImage", static_cast<void (CImageWidget::*)(const CImage&)>(&CImageWidget::SetImage))
        .def("GetImage", static_cast<CImage& (CImageWidget::*)()>(&CImageWidget::GetImage));
}

} // namespace gui
} // namespace zr
