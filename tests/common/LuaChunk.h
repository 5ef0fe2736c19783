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

// A loadstring (text only) for a test's script that compiles code while it runs: the game's
// machines have none.
inline int TestLoadString(lua_State* L)
{
    size_t n = 0;
    const char* code = luaL_checklstring(L, 1, &n);
    if (luaL_loadbufferx(L, code, n, "=test", "t") != LUA_OK) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    return 1;
}

inline void OpenTestLoadString(lua_State* L)
{
    lua_register(L, "loadstring", TestLoadString);
}

} // namespace qvtest
