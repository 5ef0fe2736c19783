#pragma once
// The progression group's parts that belong to the application: the integer vector, the
// application class, the shell function and the layer widget. The progression group
// (RegisterProgressionLuaBindings) places each among its own parts.
#include <luabind/scope.hpp>

namespace kx {

// CIntVector with x, y.
luabind::scope IntVectorLuaScope();
// CApplication (base KivoAppBase): ChangeState takes over the state it is given.
luabind::scope ApplicationLuaScope();
// ShellExecute(file, parameters): opens web addresses only.
luabind::scope ShellLuaScope();
// CLuaLayerWidget(id, layer).
luabind::scope LayerWidgetLuaScope();

} // namespace kx
