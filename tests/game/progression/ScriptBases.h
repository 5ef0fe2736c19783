#pragma once
// The framework classes the progression's script classes derive from or return, registered for
// tests that run the game's registrations without the framework's own.
#include "framework/gui/CWidgetComposition.h"

#include "engine/graphics/TRect.h"

#include <luabind/luabind.hpp>

namespace qvtest {

inline void RegisterScriptBases(lua_State* L)
{
    using namespace luabind;
    module(L)[class_<zr::gui::CBaseWidget>("CBaseWidget").def("GetId", &zr::gui::CBaseWidget::GetId),
              class_<zr::gui::CWidgetComposition, zr::gui::CBaseWidget>("CWidgetComposition"),
              class_<Kivo::FRect>("CFRect")
                  .def_readwrite("mX", &Kivo::FRect::mX)
                  .def_readwrite("mY", &Kivo::FRect::mY)
                  .def_readwrite("mWidth", &Kivo::FRect::mWidth)
                  .def_readwrite("mHeight", &Kivo::FRect::mHeight)];
}

} // namespace qvtest
