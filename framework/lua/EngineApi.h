#pragma once
// Script API of the engine application: KivoKivoAppBase, the application object scripts receive
// with "init". Its fields are properties under their old names; the subsystem fields hand what
// a script sets to the application, which owns it; the resource manager is never set to nil.
#include <luabind/scope.hpp>

namespace zr {
namespace lua {

luabind::scope EngineApplicationLuaScope();

} // namespace lua
} // namespace zr
