#pragma once
// Guarded calls from native code into global script functions: every failure (a Lua run-time
// error, a missing function, an argument luabind cannot convert, a thrown text) is handed to the
// machine's HandleError and the caller goes on as if the function had returned. Only a function
// called as optional may be missing without a report.
#include "framework/lua/CLua.h"

#include <lua.hpp>
#include <luabind/error.hpp>
#include <luabind/object.hpp>
#include <luabind/std_shared_ptr_converter.hpp>

#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace zr {
namespace lua {
namespace detail {

// Numbers, booleans and texts go straight onto the stack; other values through luabind
// (native objects as non-owning Lua objects, shared pointers as objects holding a share).
template <class T> void PushArg(lua_State* L, const T& v)
{
    if constexpr (std::is_same_v<T, bool>)
        lua_pushboolean(L, v ? 1 : 0);
    else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        lua_pushnumber(L, static_cast<lua_Number>(v));
    else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        std::string_view s(v);
        lua_pushlstring(L, s.data(), s.size());
    } else
        luabind::object(L, v).push(L);
}

inline bool NeverQuiet()
{
    return false;
}

// Runs call(state) and reports whatever escapes it, unless quiet() says then that the caller
// reports the cause itself; false after a failure.
template <class Call, class Quiet = bool (*)()> bool Guarded(CLua& machine, Call&& call, Quiet quiet = NeverQuiet)
{
    lua_State* L = machine.GetLuaState();
    if (!L)
        return false;
    const int base = lua_gettop(L);
    try {
        call(L);
        return true;
    } catch (const luabind::error& e) {
        if (!quiet())
            machine.ReportCallError(base, &e, true); // a Lua error: its message is on top
    } catch (const std::exception& e) {
        if (!quiet())
            machine.ReportCallError(base, &e, false);
    } catch (...) {
        const std::runtime_error e("unknown exception");
        if (!quiet())
            machine.ReportCallError(base, &e, false);
    }
    if (lua_gettop(L) > base)
        lua_settop(L, base);
    return false;
}

// The one place that decides what a missing function means: for a required one the call fails
// (and is reported), an optional one is not called and gives nil results.
template <class... Args>
void CallGlobal(lua_State* L, const char* name, bool optional, int results, const Args&... args)
{
    lua_getglobal(L, name);
    if (optional && !lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        for (int i = 0; i < results; ++i)
            lua_pushnil(L);
        return;
    }
    (PushArg(L, args), ...);
    if (lua_pcall(L, static_cast<int>(sizeof...(Args)), results, 0) != LUA_OK)
        throw luabind::error(L); // the Lua message stays on the stack for HandleError
}

template <class... Args>
luabind::object CallForResult(CLua& machine, const char* name, bool optional, const Args&... args)
{
    luabind::object result;
    Guarded(machine, [&](lua_State* L) {
        CallGlobal(L, name, optional, 1, args...);
        result = luabind::object(luabind::from_stack(L, -1));
        lua_pop(L, 1);
    });
    return result;
}

} // namespace detail

template <class... Args> void CallLuaFunction(CLua& machine, const char* name, const Args&... args)
{
    detail::Guarded(machine, [&](lua_State* L) { detail::CallGlobal(L, name, false, 0, args...); });
}

template <class... Args> void CallLuaFunction(CLua* machine, const char* name, const Args&... args)
{
    if (machine)
        CallLuaFunction(*machine, name, args...);
}

// As CallLuaFunction, but a failure for which quiet() is true at that moment is not reported:
// the caller knows its cause and tells it itself. False after any failure.
template <class Quiet, class... Args>
bool CallLuaFunctionQuietWhen(CLua& machine, Quiet quiet, const char* name, const Args&... args)
{
    return detail::Guarded(
        machine, [&](lua_State* L) { detail::CallGlobal(L, name, false, 0, args...); }, quiet);
}

// The instance that hands back the function's first result (an empty object after a failure).
template <class... Args> luabind::object CallLuaFunctionResult(CLua& machine, const char* name, const Args&... args)
{
    return detail::CallForResult(machine, name, false, args...);
}

// For a hook the scripts may leave out: when they do not define it, nothing is called or
// reported and the result is nil (an empty object still means a failed call).
template <class... Args>
luabind::object CallOptionalLuaFunctionResult(CLua& machine, const char* name, const Args&... args)
{
    return detail::CallForResult(machine, name, true, args...);
}

} // namespace lua
} // namespace zr
