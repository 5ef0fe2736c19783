/*
 * Lua entry points for pluto.persist and pluto.unpersist: each checks its arguments, picks the
 * mode, trims the stack to two values and hands over to Write or Read, raising their error on a
 * negative result. Also has helpers that run a table lookup or a garbage-collection step under
 * lua_pcall, turning a Lua error into LuaErrorPending.
 */
#include "framework/lua/Persistence.h"

#include "framework/lua/PersistFormat.h"

namespace zr {
namespace lua {
namespace persist {
namespace {

int GetTable(lua_State* L)
{
    lua_gettable(L, 1);
    return 1;
}

int GcStep(lua_State* L)
{
    lua_gc(L, LUA_GCSTEP, 0);
    return 0;
}

Mode CheckMode(lua_State* L, int arg)
{
    static const char* const kModes[] = {"data", "full", nullptr};
    // A missing or nil third argument means "data". Any other string than "data" or "full" raises
    // an argument error.
    return luaL_checkoption(L, arg, "data", kModes) == 0 ? Mode::kData : Mode::kFull;
}

int Persist(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    const Mode mode = CheckMode(L, 3);
    // Removes the mode argument, so Write sees the permanents at 1 and the value at 2.
    lua_settop(L, 2);
    if (Write(L, mode) < 0)
        return lua_error(L);
    return 1;
}

int Unpersist(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checktype(L, 2, LUA_TSTRING);
    const Mode mode = CheckMode(L, 3);
    lua_settop(L, 2);
    if (Read(L, mode) < 0)
        return lua_error(L);
    return 1;
}

} // namespace

void ProtectedGetTable(lua_State* L, int t)
{
    // Made absolute because the pushes below shift relative indices. The key sits below the three
    // pushed values, at -3, and the result then replaces the key.
    t = lua_absindex(L, t);
    lua_pushcfunction(L, GetTable);
    lua_pushvalue(L, t);
    lua_pushvalue(L, -3);
    if (lua_pcall(L, 2, 1, 0) != LUA_OK)
        throw LuaErrorPending();
    lua_replace(L, -2);
}

void ProtectedGcStep(lua_State* L)
{
    lua_pushcfunction(L, GcStep);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK)
        throw LuaErrorPending();
}

} // namespace persist

int OpenPersistenceLibrary(lua_State* L)
{
    lua_getglobal(L, "pluto");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setglobal(L, "pluto");
    }
    lua_pushcfunction(L, persist::Persist);
    lua_setfield(L, -2, "persist");
    lua_pushcfunction(L, persist::Unpersist);
    lua_setfield(L, -2, "unpersist");
    lua_pop(L, 1);
    return 1;
}

} // namespace lua
} // namespace zr
