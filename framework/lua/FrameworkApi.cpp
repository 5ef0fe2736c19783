/*
 * Publishes the framework's luabind scopes into a Lua state in two groups. The core group is
 * committed first, and its function then registers the widget group. Each CLua overload forwards
 * the machine's state. A null state registers nothing.
 */
#include "framework/lua/FrameworkApi.h"

#include "framework/lua/CLua.h"

#include <luabind/luabind.hpp>

namespace zr {
namespace gui {

void RegisterFrameworkLuaBindings(lua_State* state)
{
    if (!state)
        return;
    // Bracket order is the order scripts see the scopes. The widget base classes are committed
    // here, before RegisterWidgetLuaBindings, so the widget classes find their bases.
    luabind::module(state)[TextAndTemplateLuaScope(), ValueTypeLuaScope(), ResourceLuaScope(), WidgetBaseLuaScope()];
    RegisterWidgetLuaBindings(state);
}

void RegisterFrameworkLuaBindings(lua::CLua& machine)
{
    RegisterFrameworkLuaBindings(machine.GetLuaState());
}

void RegisterWidgetLuaBindings(lua_State* state)
{
    // A null state returns here, so the widget group registers nothing.
    if (!state)
        return;
    luabind::module(state)[WidgetCastLuaScope(), WindowLuaScope(), ButtonLuaScope(), CheckboxLuaScope(), EditLuaScope(),
                           ImageWidgetLuaScope(), LabelLuaScope(), SliderLuaScope(), HyperlinkLuaScope(),
                           ListLuaScope(), FlashLuaScope(), ScrollLuaScope(), CursorLuaScope()];
}

void RegisterWidgetLuaBindings(lua::CLua& machine)
{
    RegisterWidgetLuaBindings(machine.GetLuaState());
}

} // namespace gui
} // namespace zr
