#pragma once
// Script functions of the constants store: load_constants reloads it from a file; get_number,
// get_string and get_color read it. The game group registers them at their two places.
#include <luabind/scope.hpp>

namespace kx {

// load_constants(path)
luabind::scope ConstantsLoaderLuaScope();
// get_number(group, name) -> float, get_string(group, name) -> string,
// get_color(group, name) -> CColor (the colour class itself is the framework's).
luabind::scope ConstantsReadersLuaScope();

} // namespace kx
