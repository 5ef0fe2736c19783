#pragma once
// The framework's script API, published into one Lua machine as two groups, each one luabind
// scope committed into the global table (no tables per namespace) before the next begins: the
// core group (string table, templates, value types, image and font handles, the Lua machine,
// the engine's resource manager, font and widget manager, the widget base classes), then the
// widget group (casts, the root agent, windows, every widget kind, the cursor functions).
// Nothing in the framework calls these: the game's registration calls
// RegisterFrameworkLuaBindings first and registers its own classes after it, so that its
// classes find their framework bases registered.
//
// The scopes are built in several files (this header's functions), in the order scripts see
// them, to keep each unit's compile time small.
#include <luabind/scope.hpp>

struct lua_State;

namespace zr {
namespace lua {
class CLua;
}
namespace gui {

// Core group, then the widget group (RegisterWidgetLuaBindings).
void RegisterFrameworkLuaBindings(lua_State* state);
void RegisterFrameworkLuaBindings(lua::CLua& machine);
// The widget group alone (its bases come from the core group).
void RegisterWidgetLuaBindings(lua_State* state);
void RegisterWidgetLuaBindings(lua::CLua& machine);

// --- core group, in registration order ---
// CStringTable with the global string_table, CTemplate, CChildIterator, CLoader.
luabind::scope TextAndTemplateLuaScope();
// CRect, CFRect, CIntInsets, CColor.
luabind::scope ValueTypeLuaScope();
// CImage, CLua, KivoWidgetManager, KivoFont, CFont, KivoResourceManager.
luabind::scope ResourceLuaScope();
// CBaseWidget, CWidgetComposition (whose AddWidget adopts a script's widget).
luabind::scope WidgetBaseLuaScope();

// --- widget group, in registration order ---
// The ConvertTo... cast functions.
luabind::scope WidgetCastLuaScope();
// CKivoWidgetAgent, CBaseWindow, CLuaWindow.
luabind::scope WindowLuaScope();
// CImageWidget.
luabind::scope ImageWidgetLuaScope();
// SetCursor and ApplyCursor.
luabind::scope CursorLuaScope();

} // namespace gui
} // namespace zr
