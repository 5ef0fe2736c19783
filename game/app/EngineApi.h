#pragma once
// The engine and particle group of the script API: the vector type with its operators and the
// engine application; the particle system's classes and factories and the amulets join it as
// they come. Registered after the game group and before the progression group.
#include <luabind/scope.hpp>

struct lua_State;

namespace kx {

// CFloatVector with x, y, + - * / and unary minus (vector on the left), Dot, Magnitude,
// MagnitudeSquared, Normalize, Perp.
luabind::scope VectorLuaScope();
// KivoKivoAppBase: loading progress, volumes, cursors, screen mode, 3D questions, Shutdown, and
// the properties mMusicInterface, mResourceManager, mIsWindowed, mCustomCursorsEnabled,
// mForceFullscreen.
luabind::scope KivoAppLuaScope();

void RegisterEngineLuaBindings(lua_State* state);

} // namespace kx
