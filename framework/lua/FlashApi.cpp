// Script API of the Flash widget and its hint window.
#include "framework/lua/FrameworkApi.h"

#include "framework/lua/CFlashHintWidget.h"
#include "framework/gui/CFlashWidget.h"
#include "framework/lua/CLua.h"
#include "framework/lua/ScriptObjects.h"

#include <luabind/luabind.hpp>

namespace zr {
namespace gui {

// The two class registrations are joined into one scope by luabind's comma operator;
// CFlashHintWidget is registered with CLuaWindow as its base, so scripts can call window methods
// on it too.
luabind::scope FlashLuaScope()
{
    using namespace luabind;
    using lua::ScriptConstructor;
    using Template = const CLoader::CTemplate*;
    return class_<CFlashWidget, CBaseWidget>("CFlashWidget")
               .def(ScriptConstructor<CFlashWidget, Template>())
               .def(ScriptConstructor<CFlashWidget, const std::string&, const std::string&, uint32_t>())
               .def("PlayFlash", &CFlashWidget::PlayFlash),
           class_<CFlashHintWidget, CLuaWindow>("CFlashHintWidget")
               .def(ScriptConstructor<CFlashHintWidget, Template>())
               .def(ScriptConstructor<CFlashHintWidget, const CImage&, const CImage&, const CImage&, const std::string&,
                                      lua::CLua*, const std::string&, uint32_t>())
               .def("PlayFlash", &CFlashHintWidget::PlayFlash)
               .def("SetInsets", &CFlashHintWidget::SetInsets)
               .def("PointHintTo", &CFlashHintWidget::PointHintTo)
               .def("SetArrowOffset", &CFlashHintWidget::SetArrowOffset);
}

} // namespace gui
} // namespace zr
