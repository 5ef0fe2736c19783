// Script API of the value types: rectangles, insets and colours, copied whenever they cross.
#include "framework/lua/FrameworkApi.h"

#include "framework/gui/CInsets.h"

#include "engine/graphics/Color.h"
#include "engine/graphics/TRect.h"

#include <luabind/luabind.hpp>
#include <luabind/operator.hpp>

namespace zr {
namespace gui {
namespace {

// Binds TRect<T> under the given name with an empty and a four-value constructor, and all four
// fields are writable from Lua. CRect and CFRect are two instances of this one definition,
// differing only in element type.
template <class T> luabind::scope RectClass(const char* name)
{
    using namespace luabind;
    using Rect = Kivo::TRect<T>;
    return class_<Rect>(name)
        .def(constructor<>())
        .def(constructor<T, T, T, T>())
        .def_readwrite("mX", &Rect::mX)
        .def_readwrite("mY", &Rect::mY)
        .def_readwrite("mWidth", &Rect::mWidth)
        .def_readwrite("mHeight", &Rect::mHeight);
}

} // namespace

// None of these classes uses ScriptConstructor, so no adopting function can take one. CColor has a
// three- and a four-channel constructor, chosen by the number of arguments. The const_self ==
// const_self line gives Lua an equality test that calls Color's own comparison rather than
// comparing identity.
luabind::scope ValueTypeLuaScope()
{
    using namespace luabind;
    using Insets = CInsets<int>;
    using Kivo::Color;
    return RectClass<int>("CRect"), RectClass<float>("CFRect"),
           class_<Insets>("CIntInsets")
               .def(constructor<int, int, int, int>())
               .def_readwrite("left", &Insets::left)
               .def_readwrite("top", &Insets::top)
               .def_readwrite("right", &Insets::right)
               .def_readwrite("bottom", &Insets::bottom),
           class_<Color>("CColor")
               .def(constructor<int32_t, int32_t, int32_t>())
               .def(constructor<int32_t, int32_t, int32_t, int32_t>())
               .def_readwrite("mRed", &Color::mRed)
               .def_readwrite("mGreen", &Color::mGreen)
               .def_readwrite("mBlue", &Color::mBlue)
               .def_readwrite("mAlpha", &Color::mAlpha)
               .def(const_self == const_self);
}

} // namespace gui
} // namespace zr
