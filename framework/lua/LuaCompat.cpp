/*
 * Runs one embedded Lua text in the given state that defines Lua 5.0 library functions. Each
 * definition uses `or`, so one the state already has is kept.
 */
#include "framework/lua/LuaCompat.h"

#include <lua.hpp>

namespace zr {
namespace lua {
namespace {

// table.getn({1, 2, 3, n = 5}) gives 5, and {1, 2, 3} gives 3. foreach and foreachi stop at the
// first non-nil result of f and return it.
const char kCompat[] = R"(
local table, math, string, rawget, rawset, pairs, type = table, math, string, rawget, rawset, pairs, type
-- A table's size is its field n when numeric, else its length, as Lua 5.0's getn did.
table.getn = table.getn or function(t)
  local n = rawget(t, 'n')
  if type(n) == 'number' then return n end
  return #t
end
table.setn = table.setn or function(t, n) rawset(t, 'n', n) end
table.foreach = table.foreach or function(t, f)
  for k, v in pairs(t) do local r = f(k, v) if r ~= nil then return r end end
end
table.foreachi = table.foreachi or function(t, f)
  for i = 1, table.getn(t) do local r = f(i, t[i]) if r ~= nil then return r end end
end
math.mod = math.mod or math.fmod
string.gfind = string.gfind or string.gmatch
gcinfo = gcinfo or function() return math.floor(collectgarbage('count')) end
)";

} // namespace

void OpenCompatFunctions(lua_State* L)
{
    // Loaded as text only; after a failure, the error message is popped so the stack stays
    // balanced.
    if (luaL_loadbufferx(L, kCompat, sizeof(kCompat) - 1, "=compat", "t") != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK)
        lua_pop(L, 1); // cannot fail with the standard libraries open
}

} // namespace lua
} // namespace zr
