#include "framework/lua/CLua.h"
#include "framework/lua/Persistence.h"
#include "framework/lua/ReadLimits.h"

#include "platform/ui/MessageSink.h"

#include "common/ShownMessages.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <filesystem>

using zr::lua::CLua;

namespace {

// Functions persist as references into the game's scripts, so every test runs in a data folder
// of its own with the scripts it writes.
class Persistence : public ::testing::Test {
protected:
    void SetUp() override
    {
        mOldFolder = std::filesystem::current_path();
        std::filesystem::current_path(mData.Path());
        std::filesystem::create_directory("scripts");
        for (CLua* m : {&a, &b}) {
            EXPECT_EQ(zr::lua::OpenPersistenceLibrary(m->GetLuaState()), 1);
            m->DoString("function check(ok, ...) if not ok then error(tostring(...), 0) end return ... end\n"
                        "function err(f, ...) local ok, e = pcall(f, ...) assert(not ok, 'no error') return e end");
        }
    }
    void TearDown() override { std::filesystem::current_path(mOldFolder); }
    // Writes scripts\<name> and runs it in the machine; any error fails the test.
    void Script(CLua& m, const std::string& name, const std::string& code)
    {
        mData.Write("scripts/" + name, code);
        plat::MessageRecorder rec;
        m.LoadScript("scripts\\" + name);
        EXPECT_EQ(qvtest::Messages(rec), "") << "in: " << name;
    }
    // Runs Lua code; any error fails the test with Lua's message.
    void Run(CLua& m, const std::string& code)
    {
        plat::MessageRecorder rec;
        m.DoString(code);
        EXPECT_EQ(qvtest::Messages(rec), "") << "in: " << code;
    }
    std::string Global(CLua& m, const char* name)
    {
        lua_State* L = m.GetLuaState();
        lua_getglobal(L, name);
        size_t n = 0;
        const char* s = lua_tolstring(L, -1, &n);
        std::string out = s ? std::string(s, n) : std::string();
        lua_pop(L, 1);
        return out;
    }
    void SetGlobal(CLua& m, const char* name, const std::string& bytes)
    {
        lua_State* L = m.GetLuaState();
        lua_pushlstring(L, bytes.data(), bytes.size());
        lua_setglobal(L, name);
    }
    // The machine compiles no strings: a test that needs a function made from one makes it here,
    // the first result of the chunk going into the global.
    void FromString(CLua& m, const char* name, const std::string& code, const char* chunkName)
    {
        lua_State* L = m.GetLuaState();
        ASSERT_EQ(luaL_loadbufferx(L, code.data(), code.size(), chunkName, "t"), LUA_OK);
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK);
        lua_setglobal(L, name);
    }
    // unpersist(mode) on the bytes in machine m: "" with the value left on the stack, or the
    // error (nothing left).
    std::string Unpersist(CLua& m, const std::string& bytes, const char* mode)
    {
        lua_State* L = m.GetLuaState();
        lua_getglobal(L, "pluto");
        lua_getfield(L, -1, "unpersist");
        lua_remove(L, -2);
        lua_newtable(L);
        lua_pushlstring(L, bytes.data(), bytes.size());
        lua_pushstring(L, mode);
        if (lua_pcall(L, 3, 1, 0) == LUA_OK)
            return "";
        std::string e = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)";
        lua_pop(L, 1);
        return e;
    }
    qvtest::TempDir mData;
    std::filesystem::path mOldFolder;
    CLua a, b;
};

// Byte strings of the format: i32 values, doubles and raw bytes.
struct Bytes {
    std::string s;
    Bytes& i(int32_t v)
    {
        s.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    Bytes& d(double v)
    {
        s.append(reinterpret_cast<const char*>(&v), 8);
        return *this;
    }
    Bytes& raw(const std::string& r)
    {
        s += r;
        return *this;
    }
};

} // namespace

TEST_F(Persistence, ExactBytesOfSimpleValues)
{
    Run(a,
        "nilData = pluto.persist({}, nil)\n"
        "oneData = pluto.persist({}, 1)\n"
        "tblData = pluto.persist({}, {})\n"
        "listData = pluto.persist({}, {'ab', 'ab', 2.5, 2.5, true})\n"
        "assert(pluto.unpersist({}, nilData) == nil)");
    EXPECT_EQ(Global(a, "nilData"), Bytes().i(0).i(0).s);
    EXPECT_EQ(Global(a, "oneData"), Bytes().i(1).i(1).i(3).d(1.0).s);
    EXPECT_EQ(Global(a, "oneData").size(), 20u);
    EXPECT_EQ(Global(a, "tblData"), Bytes().i(1).i(1).i(5).i(0).i(0).i(0).i(0).i(0).s);
    Bytes list;
    list.i(1).i(1).i(5).i(0).i(0).i(0);                     // table, literal, no metatable
    list.i(1).i(2).i(3).d(1).i(1).i(3).i(4).i(2).raw("ab"); // [1] = "ab"
    list.i(1).i(4).i(3).d(2).i(0).i(3);                     // [2] = ref 3
    list.i(1).i(5).i(3).d(3).i(1).i(6).i(3).d(2.5);         // [3] = 2.5
    list.i(1).i(7).i(3).d(4).i(0).i(6);                     // [4] = ref 6
    list.i(1).i(8).i(3).d(5).i(1).i(9).i(1).i(1);           // [5] = true
    list.i(0).i(0);
    EXPECT_EQ(Global(a, "listData"), list.s);
}

TEST_F(Persistence, TablesCyclesNumbersAndMetatables)
{
    Run(a,
        "local t = {1, 'x', sub = {deep = {}}}; t.self = t; t[t] = t.sub\n"
        "t.nan, t.negzero, t.zero, t.big = 0/0, -0.0, 0.0, 2^60\n"
        "setmetatable(t.sub, {__index = {inherited = 42}})\n"
        "local r = pluto.unpersist({}, pluto.persist({}, t, 'full'), 'full')\n"
        "assert(r ~= t and r.self == r and r[r] == r.sub and r.sub.deep and r[1] == 1 and r[2] == 'x')\n"
        "assert(r.nan ~= r.nan and 1/r.negzero < 0 and 1/r.zero > 0 and r.big == 2^60)\n"
        "assert(r.sub.inherited == 42)");
}

TEST_F(Persistence, PermanentsAndGlobalsAcrossStates)
{
    Script(a, "bump.lua",
           "counter = 0\n"
           "function bump(n) counter = counter + n; return print end");
    Run(a,
        "data = pluto.persist({[print] = 'print-key', [string.len] = 7}, {f = bump, g = string.len, p = print}, "
        "'full')");
    // The reading machine never ran the script: the function comes from the script file itself.
    SetGlobal(b, "data", Global(a, "data"));
    Run(b,
        "counter = 100\n"
        "local r = pluto.unpersist({['print-key'] = 'the print', [7] = string.len}, data, 'full')\n"
        "assert(r.p == 'the print' and r.g == string.len)\n"
        "assert(r.f(5) == print and counter == 105)\n"
        "assert(select(2, pcall(pluto.persist, {}, print, 'full')) == 'Attempt to persist a C function')");
}

TEST_F(Persistence, ClosuresKeepSharedUpvalues)
{
    Script(a, "make.lua",
           "function make()\n"
           "  local n, tag = 0, 'shared'\n"
           "  local function inc(k) n = n + (k or 1); return n end\n"
           "  local function get() return n, tag end\n"
           "  local function fact(x) if x <= 1 then return 1 end return x * fact(x - 1) end\n"
           "  local function va(...) return select('#', ...), ... end\n"
           "  return {inc = inc, get = get, fact = fact, va = va, inner = function() return function() return tag end "
           "end}\n"
           "end\n");
    Run(a,
        "local o = make(); o.inc(3)\n"
        "local r = pluto.unpersist({}, pluto.persist({}, o, 'full'), 'full')\n"
        "assert(r.get() == 3 and r.inc() == 4 and r.get() == 4 and o.get() == 3)\n"
        "assert(r.fact(5) == 120 and r.inner()() == 'shared')\n"
        "local c, x, y = r.va('p', nil); assert(c == 2 and x == 'p' and y == nil)\n"
        "local two = pluto.unpersist({}, pluto.persist({}, {make(), make()}, 'full'), 'full')\n"
        "two[1].inc(); assert(two[1].get() == 1 and two[2].get() == 0)");
}

TEST_F(Persistence, SpecialPersistence)
{
    // Rebuilding functions are persisted, so they come from a script.
    Script(a, "special.lua",
           "function rebuilder(k) return function() return {kind = k, rebuilt = true} end end\n"
           "function failing() error({code = 7}) end");
    lua_newuserdata(a.GetLuaState(), 4);
    lua_setglobal(a.GetLuaState(), "plainUserdata");
    Run(a,
        "local mt = {__persist = function(v) return rebuilder(v.kind) end}\n"
        "local r = pluto.unpersist({}, pluto.persist({}, {a = setmetatable({kind = 'x'}, mt)}, 'full'), 'full')\n"
        "assert(r.a.kind == 'x' and r.a.rebuilt and getmetatable(r.a) == nil)\n"
        "local kept = pluto.unpersist({}, pluto.persist({}, setmetatable({1}, {__persist = true, n = 5}), 'full'), "
        "'full')\n"
        "assert(getmetatable(kept).n == 5 and kept[1] == 1)\n"
        "local cases = {\n"
        "  {setmetatable({}, {__persist = false}), 'Metatable forbade persistence'},\n"
        "  {setmetatable({}, {__persist = 5}), '__persist not nil, boolean, or function'},\n"
        "  {setmetatable({}, {__persist = function() return 1 end}), '__persist function did not return a function'},\n"
        "  {plainUserdata, 'Type not literally persistable by default'},\n"
        "  {{print}, 'Attempt to persist a C function'},\n"
        "}\n"
        "for i, c in ipairs(cases) do local e = err(pluto.persist, {}, c[1], 'full'); assert(e == c[2], i .. ': ' .. "
        "tostring(e)) end\n"
        "assert(err(pluto.persist, {}, setmetatable({}, {__persist = function() error('own', 0) end}), 'full') == "
        "'own')\n"
        "assert(err(pluto.unpersist, {}, pluto.persist({}, setmetatable({}, {__persist = function() return failing "
        "end}), 'full'), 'full').code == 7)\n"
        "assert(err(pluto.persist, {}, 1, 'code'):find('invalid option'))\n"
        "assert(err(pluto.persist, 5, 1):find('table expected, got number'))\n"
        "assert(err(pluto.unpersist, {}, nil):find('string expected, got nil'))\n"
        "assert(err(pluto.unpersist, nil, ''):find('table expected, got nil'))");
}

TEST_F(Persistence, UserdataAndLightUserdata)
{
    lua_State* L = a.GetLuaState();
    std::memcpy(lua_newuserdata(L, 5), "bytes", 5);
    lua_newtable(L);
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "__persist");
    lua_pushinteger(L, 9);
    lua_setfield(L, -2, "tag");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "ud");
    lua_pushlightuserdata(L, &a);
    lua_setglobal(L, "light");
    Run(a,
        "r = pluto.unpersist({}, pluto.persist({}, {ud, ud}, 'full'), 'full')\n"
        "assert(r[1] == r[2] and r[1] ~= ud and getmetatable(r[1]).tag == 9)\n"
        "assert(err(pluto.persist, {}, light, 'full') == 'Attempt to persist a light userdata')");
    lua_getglobal(L, "r");
    lua_rawgeti(L, -1, 1);
    ASSERT_EQ(lua_rawlen(L, -1), 5u);
    EXPECT_EQ(std::string(static_cast<const char*>(lua_touserdata(L, -1)), 5), "bytes");
    lua_pop(L, 2);
    // Light userdata in data is refused too.
    SetGlobal(a, "lightData", Bytes().i(1).i(1).i(2).i(1234).s);
    Run(a, "assert(err(pluto.unpersist, {}, lightData, 'full') == 'Light userdata cannot be unpersisted')");
}

TEST_F(Persistence, Coroutines)
{
    Script(a, "co.lua",
           "function body(x, y) local z = coroutine.yield(x + y) return z * 2 end\n"
           "function empty() end\n"
           "function fails() error('x') end");
    Run(a,
        "local fresh = coroutine.create(body)\n"
        "local dead = coroutine.create(empty); coroutine.resume(dead)\n"
        "local failed = coroutine.create(fails); coroutine.resume(failed)\n"
        "local r = pluto.unpersist({}, pluto.persist({}, {fresh, dead, failed}, 'full'), 'full')\n"
        "assert(coroutine.status(r[1]) == 'suspended' and coroutine.status(r[2]) == 'dead' and coroutine.status(r[3]) "
        "== 'dead')\n"
        "local ok, v = coroutine.resume(r[1], 2, 3); assert(ok and v == 5)\n"
        "ok, v = coroutine.resume(r[1], 4); assert(ok and v == 8)\n"
        "assert(coroutine.status(fresh) == 'suspended')\n"
        "coroutine.resume(fresh, 1, 1)\n"
        "assert(err(pluto.persist, {}, fresh, 'full') == \"Can't persist a suspended coroutine\")\n"
        "local co = coroutine.create(function() return pluto.persist({}, coroutine.running(), 'full') end)\n"
        "local ok2, e = coroutine.resume(co); assert(not ok2 and e == \"Can't persist currently running thread\", e)\n"
        "local outer = coroutine.running()\n"
        "local co2 = coroutine.create(function() return pcall(pluto.persist, {}, outer, 'full') end)\n"
        "local _, ok3, e3 = coroutine.resume(co2); assert(not ok3 and e3 == \"Can't persist currently running "
        "thread\")");
}

TEST_F(Persistence, MalformedDataIsRefused)
{
    Script(a, "inc.lua", "function inc(a) return a + 1 end");
    Run(a,
        "local t = {1, 'two', {3}, f = inc, co = coroutine.create(print)}\n"
        "t.self = t\n"
        "good = pluto.persist({[print] = 1}, t, 'full')\n"
        "for n = 0, #good - 1 do\n"
        "  local ok, e = pcall(pluto.unpersist, {[1] = print}, good:sub(1, n), 'full')\n"
        "  assert(not ok and type(e) == 'string' and e:find('Malformed persisted data'), n .. ': ' .. tostring(e))\n"
        "end\n"
        "assert(pcall(pluto.unpersist, {[1] = print}, good, 'full'))\n"
        "assert(err(pluto.unpersist, {}, good .. 'x', 'full'):find('after the end'))");
    struct Case {
        const char* name;
        std::string data;
        const char* error;
    } cases[] = {
        {"unknown kind", Bytes().i(2).i(0).s, "unknown object kind"},
        {"unknown type", Bytes().i(1).i(1).i(11).s, "unknown type code"},
        {"forward reference", Bytes().i(0).i(5).s, "not yet read"},
        {"negative reference", Bytes().i(0).i(-1).s, "not yet read"},
        {"ref out of sequence", Bytes().i(1).i(2).i(3).d(1).s, "out of sequence"},
        {"huge string", Bytes().i(1).i(1).i(4).i(0x7FFFFFFF).s, "count larger"},
        {"negative string", Bytes().i(1).i(1).i(4).i(-4).s, "count larger"},
        {"bad boolean", Bytes().i(1).i(1).i(1).i(7).s, "bad boolean"},
        {"bad flag", Bytes().i(1).i(1).i(5).i(9).s, "bad special flag"},
        {"nan key", Bytes().i(1).i(1).i(5).i(0).i(0).i(0).i(1).i(2).i(3).d(std::nan("")).i(0).i(0).s, "NaN"},
        {"upvalue as value", Bytes().i(1).i(1).i(10).i(0).i(0).s, "prototype or upvalue"},
        {"function without prototype", Bytes().i(1).i(1).i(6).raw(std::string(1, '\0')).i(0).i(0).s,
         "without a prototype"},
        {"started thread", Bytes().i(1).i(1).i(8).i(0).i(2).s, "not started"},
        {"prototype without a name", Bytes().i(1).i(1).i(6).raw(std::string(1, '\0')).i(1).i(2).i(9).i(0).i(0).s,
         "without a script name"},
        {"prototype path too long",
         Bytes()
             .i(1)
             .i(1)
             .i(6)
             .raw(std::string(1, '\0'))
             .i(1)
             .i(2)
             .i(9)
             .i(1)
             .i(3)
             .i(4)
             .i(1)
             .raw("x")
             .i(1000)
             .raw(std::string(4000, '\0'))
             .s,
         "path too long"},
        // Data of a rebuilding function that carries its own code (VARARG in a function without
        // varargs, then an error raised with the stack top below the stack): once it crashed the
        // interpreter; code in data is never loaded now.
        {"code in the data",
         Bytes()
             .i(1)
             .i(1)
             .i(5)
             .i(1)
             .i(1)
             .i(2)
             .i(6)
             .raw(std::string(1, '\0'))
             .i(1)
             .i(3)
             .i(9)
             .i(2)
             .i(1)
             .i(4)
             .i(4)
             .i(7)
             .raw("rebuilt")
             .i(1)
             .i(5)
             .i(1)
             .i(1)
             .i(0)
             .i(4)
             .i(0x26)
             .i(0x0D)
             .i(0x0080001F)
             .i(0x0080001F)
             .raw(std::string("\0\xFA\0\xFA", 4))
             .i(0)
             .i(0)
             .s,
         "unknown object kind"},
    };
    EXPECT_EQ(cases[std::size(cases) - 1].data.size(), 120u);
    for (const Case& c : cases) {
        const std::string e = Unpersist(a, c.data, "full");
        EXPECT_NE(e.find(c.error), std::string::npos) << c.name << ": " << e;
    }
}

TEST_F(Persistence, BadPrototypesAreRefused)
{
    // Damage anywhere in a function's reference (script name, path, hash, counts) is refused or
    // resolves to the script's own code, never to anything else.
    Script(a, "inc.lua", "function inc(x) return x + 1 end");
    Run(a, "good = pluto.persist({}, inc, 'full')");
    std::string good = Global(a, "good");
    lua_State* L = a.GetLuaState();
    // Corrupt every byte of the stream in turn; each result is refused or rebuilt, never a crash.
    int refused = 0;
    for (size_t i = 0; i < good.size(); ++i) {
        for (int bit : {0x01, 0x40, 0x80}) {
            std::string bad = good;
            bad[i] = static_cast<char>(bad[i] ^ bit);
            if (!Unpersist(a, bad, "full").empty())
                ++refused;
            lua_settop(L, 0);
        }
    }
    EXPECT_GT(refused, 0);
}

TEST_F(Persistence, DepthLimitIsShared)
{
    const int limit = zr::lua::kPersistMaxDepth;
    Script(a, "leaf.lua", "function leaf() return 1 end");
    // Around the limit, whatever persist writes unpersist reads; with and without closures.
    Run(a,
        "function nest(n, leaf) local t = leaf for i = 1, n do t = {t} end return t end\n"
        "local leaf = leaf\n"
        "for _, l in ipairs({{}, leaf}) do\n"
        "  local wrote, refused = 0, 0\n"
        "  for n = " +
            std::to_string(limit - 8) + ", " + std::to_string(limit + 1) +
            " do\n"
            "    local ok, data = pcall(pluto.persist, {}, nest(n, l), 'full')\n"
            "    if ok then wrote = wrote + 1; check(pcall(pluto.unpersist, {}, data, 'full'))\n"
            "    else refused = refused + 1; assert(data:find('nested too deeply'), data) end\n"
            "  end\n"
            "  assert(wrote > 0 and refused > 0)\n"
            "end");
    // A stream nested deeper than the limit, as no writer would make it.
    Bytes deep;
    for (int ref = 1; ref <= 2 * limit + 2; ref += 2)
        deep.i(1).i(ref).i(5).i(0).i(0).i(0).i(1).i(ref + 1).i(3).d(ref); // {[n] = <next level>}
    SetGlobal(a, "deep", deep.s);
    Run(a, "assert(err(pluto.unpersist, {}, deep):find('nested too deeply'))");
}

// A save holds no code: functions name their place in the game's scripts, and a machine that
// never ran the script rebuilds them from the script file, with the data's upvalues shared as
// they were. A function from a string chunk has no such place and is refused.
TEST_F(Persistence, SaveHoldsReferencesIntoScriptsNotCode)
{
    Script(a, "game.lua",
           "local shared = {hits = 0}\n"
           "function counter()\n"
           "  local n = 0\n"
           "  return function() n = n + 1; shared.hits = shared.hits + 1; return n end,\n"
           "         function() return n, shared.hits end\n"
           "end\n");
    FromString(a, "fromString", "return function() return 1 end", "=string");
    Run(a,
        "local inc, get = counter(); inc(); inc()\n"
        "local inc2, get2 = counter(); inc2()\n"
        "save = pluto.persist({}, {inc = inc, get = get, inc2 = inc2, get2 = get2}, 'full')\n"
        "refused = select(2, pcall(pluto.persist, {}, {inc, fromString}, 'full'))\n"
        "assert(pluto.unpersist({[1] = fromString}, pluto.persist({[fromString] = 1}, fromString, 'full'), 'full') == "
        "fromString)");
    EXPECT_EQ(Global(a, "refused"), "Attempt to persist a function from a string chunk");
    const std::string save = Global(a, "save");
    EXPECT_EQ(save.find(LUA_SIGNATURE), std::string::npos);
    EXPECT_NE(save.find("scripts\\game.lua"), std::string::npos);
    SetGlobal(b, "save", save);
    Run(b,
        "local r = pluto.unpersist({}, save, 'full')\n"
        "local n, hits = r.get(); assert(n == 2 and hits == 3, n .. ' ' .. hits)\n"
        "assert(r.inc() == 3 and select(1, r.get()) == 3)\n"
        "local n2, hits2 = r.get2(); assert(n2 == 1 and hits2 == 4)\n"
        "assert(counter == nil)\n"
        // Rebuilt functions are script functions again: they persist once more.
        "local again = pluto.unpersist({}, pluto.persist({}, r, 'full'), 'full')\n"
        "assert(again.inc() == 4 and again.get2() == 1)");
}

TEST_F(Persistence, FunctionsWithoutAPlaceInAScriptAreRefused)
{
    Script(a, "s.lua", "function f() return 'f' end");
    mData.Write("abs.lua", "function outside() return 1 end");
    a.LoadScript(mData.File("abs.lua"));
    FromString(a, "posing", "return function() return 2 end", "@scripts\\s.lua");
    Run(a,
        "local cases = {\n"
        "  {outside, 'Attempt to persist a function from a script outside the data folder: ' .. '" +
            mData.File("abs.lua") +
            "'},\n"
            "  {posing, 'Attempt to persist a function that is no longer in its script scripts\\\\s.lua'},\n"
            "}\n"
            "for i, c in ipairs(cases) do local e = err(pluto.persist, {}, c[1], 'full'); assert(e == c[2], i .. ': ' "
            ".. tostring(e)) end");
    // A script edited after it ran no longer holds the running function.
    mData.Write("scripts/s.lua", "function f() return 'F' end");
    Run(a,
        "assert(err(pluto.persist, {}, f, 'full') == 'Attempt to persist a function that is no longer in its script "
        "scripts\\\\s.lua')");
    mData.Write("scripts/s.lua", "function f( return");
    Run(a,
        "assert(err(pluto.persist, {}, f, 'full'):find('Attempt to persist a function from a script that does not "
        "load: scripts\\\\s.lua', 1, true))");
}

// A reference resolves against the script as it is when the data is read: edits to comments and
// layout keep it, a changed or missing function or script is a clear error, and a name outside
// the data folder is never looked at.
TEST_F(Persistence, ReferencesResolveAgainstTheScriptAsItIsNow)
{
    Script(a, "s.lua", "function f() return 'f' end\nfunction g() return 'g' end\n");
    Run(a, "data = pluto.persist({}, g, 'full')");
    const std::string data = Global(a, "data");
    auto unpersist = [&](const std::string& bytes) {
        lua_State* L = b.GetLuaState();
        std::string result = Unpersist(b, bytes, "full");
        if (result.empty() && lua_isfunction(L, -1) && lua_pcall(L, 0, 1, 0) == LUA_OK)
            result = std::string("returns ") + lua_tostring(L, -1);
        lua_settop(L, 0);
        return result;
    };
    EXPECT_EQ(unpersist(data), "returns g");
    mData.Write("scripts/s.lua", "-- a note\n\nfunction f() return 'f' end\n\n\n  function g()\n return 'g' end\n");
    EXPECT_EQ(unpersist(data), "returns g");
    mData.Write("scripts/s.lua", "function f() return 'f' end\nfunction g() return 'G' end\n");
    EXPECT_EQ(unpersist(data), "Persisted function's script scripts\\s.lua has changed since the data was saved");
    mData.Write("scripts/s.lua", "function f() return 'f' end\n");
    EXPECT_EQ(unpersist(data), "Persisted function not found in script scripts\\s.lua");
    std::filesystem::remove("scripts/s.lua");
    EXPECT_EQ(unpersist(data).rfind("Persisted function refers to a script that does not load: scripts\\s.lua", 0), 0u);

    // The same reference naming other files.
    const std::string name = "scripts\\s.lua";
    const size_t at = data.find(name);
    ASSERT_NE(at, std::string::npos);
    const std::string others[] = {"..\\s.lua", "scripts/../../s.lua", "/etc/passwd", "C:\\s.lua", "s\n.lua", ""};
    for (const std::string& other : others) {
        std::string bytes = data;
        bytes.replace(at, name.size(), other);
        const int32_t length = static_cast<int32_t>(other.size());
        bytes.replace(at - 4, 4, reinterpret_cast<const char*>(&length), 4);
        EXPECT_EQ(unpersist(bytes), "Persisted function refers to a script outside the data folder: " + other) << other;
    }
}

// Save data read in the default mode holds plain values only: each other kind is refused on both
// sides with a message, and reading it runs nothing (a rebuilding function or a metatable's
// handler from the data would otherwise run as the data says).
TEST_F(Persistence, TheDataModeHoldsPlainValuesOnly)
{
    Script(a, "kinds.lua",
           "function rebuild() ran = 'rebuild' return {} end\n"
           "function fn() return 1 end");
    lua_State* L = a.GetLuaState();
    lua_newuserdata(L, 4);
    lua_newtable(L);
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "__persist");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "ud");
    // The value; what the reader refuses; what the writer refuses (none: not checked).
    Run(a,
        "local kinds = {\n"
        "  {fn, 'a function', 'a function'},\n"
        "  {setmetatable({}, {__index = {level = 9}}), 'a metatable', 'a table with a metatable'},\n"
        "  {setmetatable({}, {__persist = function() return rebuild end}), 'a value rebuilt by a function',\n"
        "   'a table with a metatable'},\n"
        "  {ud, 'a userdata', 'a userdata'},\n"
        "  {coroutine.create(fn), 'a coroutine', 'a coroutine'},\n"
        "  {_G, 'the globals table'},\n"
        "}\n"
        "for i, k in ipairs(kinds) do\n"
        "  if k[3] then\n"
        "    local written = err(pluto.persist, {}, {level = 3, k[1]})\n"
        "    assert(written == 'Attempt to persist ' .. k[3] .. ' as plain data', i .. ': ' .. written)\n"
        "  end\n"
        "  local data = pluto.persist({}, {level = 3, k[1]}, 'full')\n"
        "  local read = err(pluto.unpersist, {}, data)\n"
        "  assert(read == 'Saved data holds ' .. k[2] .. '; only plain values are read', i .. ': ' .. read)\n"
        "  assert(err(pluto.unpersist, {}, data, 'data') == read)\n"
        "end\n"
        "assert(ran == nil)\n"
        // Plain values, shared and cyclic tables included, and what the reader's own
        // permanents give.
        "local t = {1, 'x', true, sub = {2.5}}; t.self = t; t[t.sub] = t.sub\n"
        "local r = pluto.unpersist({[1] = print}, pluto.persist({[print] = 1}, {t, print}))\n"
        "assert(r[1].self == r[1] and r[1][r[1].sub] == r[1].sub and r[1][3] == true and r[2] == print)");
}

// A function comes back with the reader's globals as its environment, whatever the data gives.
TEST_F(Persistence, ARebuiltFunctionsEnvironmentIsTheReadersGlobals)
{
    Script(a, "env.lua",
           "function probe() return answer end\n"
           "local sandbox = {answer = 'sandbox'}\n"
           "function sandboxed() local _ENV = sandbox return function() return answer end end");
    Run(a,
        "answer = 'a'\n"
        "data = pluto.persist({}, probe, 'full')\n"
        "assert(err(pluto.persist, {}, sandboxed(), 'full') == "
        "'Attempt to persist a function whose environment is not the globals table')");
    const std::string data = Global(a, "data");
    // The same function with a chosen environment, {answer = "chosen"}: the data as written, up
    // to its one upvalue (object 4), then that upvalue holding the chosen table.
    const std::string upvalue = Bytes().i(1).i(4).i(10).s;
    const size_t at = data.find(upvalue);
    ASSERT_NE(at, std::string::npos);
    Bytes chosen;
    chosen.raw(data.substr(0, at)).raw(upvalue);
    chosen.i(1).i(5).i(5).i(0).i(0).i(0); // a table, no metatable
    chosen.i(1).i(6).i(4).i(6).raw("answer").i(1).i(7).i(4).i(6).raw("chosen");
    chosen.i(0).i(0).i(0).i(0); // end of the table; no environment
    Run(b, "answer = 'b'");
    ASSERT_EQ(Unpersist(b, data, "full"), "");
    lua_State* L = b.GetLuaState();
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK);
    EXPECT_STREQ(lua_tostring(L, -1), "b");
    lua_settop(L, 0);
    EXPECT_EQ(Unpersist(b, chosen.s, "full"), "Persisted function's environment is not the globals table");
    EXPECT_EQ(Unpersist(b, chosen.s, "data"), "Saved data holds a function; only plain values are read");
}

// Code that runs while data is read (a rebuilding function of a script, with upvalues from the
// data) is stopped by the instruction and memory limits, and the limits end with the read.
TEST_F(Persistence, RebuildingRunsWithinTheLimits)
{
    Script(a, "loops.lua",
           "function looper(n) return function() local s = 0 for i = 1, n do s = s + i end return {} end end\n"
           "function hog(n) return function() return {string.rep('x', n)} end end");
    Run(a,
        "loop = pluto.persist({}, setmetatable({}, {__persist = function() return looper(1e300) end}), 'full')\n"
        "big = pluto.persist({}, setmetatable({}, {__persist = function() return hog(2^30) end}), 'full')\n"
        "small = pluto.persist({}, setmetatable({}, {__persist = function() return looper(1000) end}), 'full')");
    const std::string loop = Global(a, "loop");
    EXPECT_EQ(Unpersist(b, loop, "full"), zr::lua::ReadLimits::InstructionLimitMessage());
    EXPECT_EQ(Unpersist(b, loop, "data"), "Saved data holds a value rebuilt by a function; only plain values are read");
    EXPECT_EQ(Unpersist(b, Global(a, "big"), "full"), "not enough memory");
    EXPECT_EQ(Unpersist(b, Global(a, "small"), "full"), "");
    // Past the read, code runs as long as it likes.
    Run(b, "local s = 0 for i = 1, 6000000 do s = s + i end");
}
