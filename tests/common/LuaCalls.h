#pragma once
// The call recorder of a test's Lua machine: the test's script functions call note(text), and
// the test reads what was noted, in order, each text followed by ';'.
#include "common/LuaChunk.h"

#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>

namespace qvtest {

// Defines note() with an empty record; run it after the machine's bindings are in.
inline void DefineLuaNote(lua_State* L)
{
    EXPECT_EQ(RunLuaChunk(L, "calls = ''\nfunction note(s) calls = calls .. s .. ';' end"), "");
}

// What was noted since the last look; the record starts empty again.
inline std::string TakeLuaCalls(lua_State* L)
{
    lua_getglobal(L, "calls");
    const char* text = lua_tostring(L, -1);
    std::string calls = text ? text : "";
    lua_pop(L, 1);
    lua_pushliteral(L, "");
    lua_setglobal(L, "calls");
    return calls;
}

} // namespace qvtest
