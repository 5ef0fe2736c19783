#pragma once
// Runs a Lua chunk in a test's state: "" when it ran, else the error text (popped).
#include <lua.hpp>
#include <string>

namespace qvtest {

inline std::string RunLuaChunk(lua_State* L, const std::string& code)
{
    if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
        std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)";
        lua_pop(L, 1);
        return message;
    }
    return "";
}

} // namespace qvtest
