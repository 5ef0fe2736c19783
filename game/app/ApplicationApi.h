#pragma once
// The script API of the application's own classes: the application class, the shell function and
// the layer widget. Registered after the progression group (RegisterApplicationLuaBindings).
#include <luabind/scope.hpp>

struct lua_State;

namespace kx {

// CApplication (base KivoAppBase): ChangeState takes over the state it is given.
luabind::scope ApplicationLuaScope();
// ShellExecute(file, parameters): opens web addresses only.
luabind::scope ShellLuaScope();
// CLuaLayerWidget(id, layer).
luabind::scope LayerWidgetLuaScope();

// The application group; the engine's application class and the framework's widget classes must
// be registered before it.
void RegisterApplicationLuaBindings(lua_State* state);

} // namespace kx
