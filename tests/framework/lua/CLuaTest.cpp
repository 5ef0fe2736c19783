/*
 * Exercises CLua machines: their id registry, the libraries scripts get, how failed scripts and
 * guarded calls are reported, and reloading of edited script files. Failures are reported as
 * message boxes, which plat::MessageRecorder captures so each test can count captions and texts.
 * Most tests also check that the Lua stack is empty after an error, so a failed call leaves
 * nothing behind for the next one.
 */
#include "framework/lua/CLua.h"
#include "framework/lua/LuaCall.h"

#include "platform/ui/MessageSink.h"
#include "common/TempDir.h"
#include "common/WaitUntil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <string>

using zr::lua::CLua;

namespace {

// Reads a global through the stack and pops it again; lua_tonumber yields 0 for nil or a
// non-number, so an unset global reads as 0, which the fresh-state check relies on.
double GlobalNumber(CLua& m, const char* name)
{
    lua_State* L = m.GetLuaState();
    lua_getglobal(L, name);
    double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
}

// Counts RegisterBindings calls, which shows when a new Lua state is made: once per state, however
// many scripts it loads.
struct CountingLua : CLua {
    using CLua::CLua;
    int registered = 0;
    void RegisterBindings(lua_State*) override { ++registered; }
};

} // namespace

// A second machine with a taken id throws and leaves the first registered. Machines with no id may
// coexist and are not found under the empty id, and leaving the scope removes the entry.
TEST(CLua, IdRegistry)
{
    {
        CLua a("machine a");
        EXPECT_EQ(CLua::FindById("machine a"), &a);
        try {
            CLua b("machine a");
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Creating zr::lua::CLua with non-unique id - \"machine a\"");
        }
        EXPECT_EQ(CLua::FindById("machine a"), &a);
        CLua e1, e2;
        EXPECT_EQ(CLua::FindById(""), nullptr);
    }
    EXPECT_EQ(CLua::FindById("machine a"), nullptr);
}

TEST(CLua, StandardLibrariesOnlyAndTextChunks)
{
    CLua m;
    ASSERT_TRUE(m.DoString("ok = (string and table and math and os and coroutine) ~= nil"));
    lua_State* L = m.GetLuaState();
    lua_getglobal(L, "ok");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);

    // Lua 5.0 functions the scripts use.
    ASSERT_TRUE(m.DoString("local t = {5, 6, 7}\n"
                           "assert(table.getn(t) == 3 and table.getn({n = 9}) == 9)\n"
                           "local s = 0; table.foreachi(t, function(i, v) s = s + i * v end); assert(s == 38)\n"
                           "assert(table.foreach({a = 1}, function(k, v) return k .. v end) == 'a1')\n"
                           "assert(math.mod(7, 3) == 1 and type(gcinfo()) == 'number')\n"
                           "local w = ''; for x in string.gfind('a b', '%a') do w = w .. x end; assert(w == 'ab')"));

    // A binary chunk in a script file is refused.
    qvtest::TempDir dir;
    // string.dump gives the bytes of a compiled function, a binary chunk; written as bin.lua,
    // LoadScript must refuse it with one Lua Error! box that mentions binary.
    ASSERT_TRUE(m.DoString("bin = string.dump(function() return 1 end)"));
    lua_getglobal(L, "bin");
    size_t n;
    const char* b = lua_tolstring(L, -1, &n);
    dir.Write("bin.lua", std::string(b, n));
    lua_pop(L, 1);
    plat::MessageRecorder rec;
    m.LoadScript(dir.File("bin.lua"));
    ASSERT_EQ(rec.Records().size(), 1u);
    EXPECT_EQ(rec.Records()[0].caption, "Lua Error!");
    EXPECT_NE(rec.Records()[0].text.find("binary"), std::string::npos);
    EXPECT_EQ(lua_gettop(L), 0);
}

// The machine offers no way to files, processes or the environment, and runs no code from
// strings or files other than the scripts it is told to run: each of these is an error.
TEST(CLua, NoFilesProcessesOrCodeFromStrings)
{
    qvtest::TempDir dir;
    dir.Write("other.lua", "reached = true");
    CLua m;
    const std::string other = dir.File("other.lua");
    // Each of these must fail with exactly one reported message; the recorder is cleared after
    // each so the count stays per call.
    const std::string calls[] = {
        "os.execute('true')",
        "io.open('" + other + "')",
        "io.write('x')",
        "load('reached = true')()",
        "loadstring('reached = true')()",
        "dofile('" + other + "')",
        "loadfile('" + other + "')()",
        "require('os')",
        "package.loadlib('x', 'y')",
        "debug.getregistry()",
        "os.remove('" + other + "')",
        "os.rename('" + other + "', '" + other + ".2')",
        "os.exit(3)",
        "os.tmpname()",
        "os.getenv('HOME')",
        "load(function() return nil end)",
        "module('m')",
    };
    plat::MessageRecorder rec;
    for (const std::string& call : calls) {
        EXPECT_FALSE(m.DoString(call)) << call;
        EXPECT_EQ(rec.Records().size(), 1u) << call;
        rec.Clear();
    }
    struct stat st { };
    // The file still exists, so neither os.remove nor os.rename acted; reached stays nil because
    // nothing ran the file.
    EXPECT_EQ(::stat(other.c_str(), &st), 0);
    ASSERT_TRUE(
        m.DoString("kept = type(os.clock()) == 'number' and type(os.time()) == 'number' and "
                   "type(os.date('%Y')) == 'string' and os.difftime(2, 1) == 1 and reached == nil and os.exit == nil"));
    lua_State* L = m.GetLuaState();
    lua_getglobal(L, "kept");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
}

TEST(CLua, ScriptErrorsAreShownAndMachineStaysUsable)
{
    qvtest::TempDir dir;
    // The assignment before the error stays in effect, which is why x reads 1 after the failed
    // load.
    dir.Write("bad.lua", "x = 1\nerror('boom')\n");
    dir.Write("syntax.lua", "x = = 2\n");
    CountingLua m;
    plat::MessageRecorder rec;
    // A missing file, a syntax error and a run-time error each give one Lua Error! box, in the
    // order of the loads.
    m.LoadScript(dir.File("missing.lua"));
    m.LoadScript(dir.File("syntax.lua"));
    m.LoadScript(dir.File("bad.lua"));
    auto r = rec.Records();
    ASSERT_EQ(r.size(), 3u);
    for (auto& x : r)
        EXPECT_EQ(x.caption, "Lua Error!");
    EXPECT_NE(r[0].text.find("cannot open"), std::string::npos);
    EXPECT_NE(r[2].text.find("bad.lua:2: boom"), std::string::npos);
    EXPECT_EQ(GlobalNumber(m, "x"), 1);
    // Three loads into one state registered the bindings only once.
    EXPECT_EQ(m.registered, 1);
    EXPECT_EQ(lua_gettop(m.GetLuaState()), 0);

    // After CloseState the next script opens a fresh state and registers again.
    m.CloseState();
    EXPECT_EQ(m.GetLuaState(), nullptr);
    dir.Write("good.lua", "y = 2");
    m.LoadScript(dir.File("good.lua"));
    EXPECT_EQ(m.registered, 2);
    // x reads 0 because the new state has none of the old one's globals.
    EXPECT_EQ(GlobalNumber(m, "x"), 0);
    EXPECT_EQ(GlobalNumber(m, "y"), 2);
}

// Arguments of mixed types reach the script (2 + 3.5 gives 5.5) and a result comes back as a
// luabind object. Each failure then shows two boxes, Luabind Exception! with lua runtime error and
// then Lua Error! with the script's own message, so three failures give six records.
TEST(CLua, GuardedCalls)
{
    CLua m;
    ASSERT_TRUE(m.DoString("function add(a, b, s, f) sum = a + b; text = s; flag = f; return a + b end\n"
                           "function fail() error('script fault') end"));
    plat::MessageRecorder rec;
    zr::lua::CallLuaFunction(m, "add", 2, 3.5, std::string("t"), true);
    EXPECT_EQ(GlobalNumber(m, "sum"), 5.5);
    luabind::object r = zr::lua::CallLuaFunctionResult(m, "add", 1, 2, "x", false);
    EXPECT_EQ(luabind::object_cast<int>(r), 3);
    EXPECT_TRUE(rec.Records().empty());

    // A missing function and a run-time error both show the two boxes, then the caller goes on.
    zr::lua::CallLuaFunction(m, "no_such_function");
    zr::lua::CallLuaFunction(m, "fail", 1);
    r = zr::lua::CallLuaFunctionResult(m, "fail");
    // A failed call returns an invalid object rather than throwing.
    EXPECT_FALSE(r.is_valid());
    auto recs = rec.Records();
    ASSERT_EQ(recs.size(), 6u);
    for (int i = 0; i < 6; i += 2) {
        EXPECT_EQ(recs[i].caption, "Luabind Exception!");
        EXPECT_EQ(recs[i].text, "lua runtime error");
        EXPECT_EQ(recs[i + 1].caption, "Lua Error!");
    }
    EXPECT_NE(recs[1].text.find("attempt to call"), std::string::npos);
    EXPECT_NE(recs[3].text.find("script fault"), std::string::npos);
    EXPECT_EQ(lua_gettop(m.GetLuaState()), 0);
}

// A hook the scripts may leave out: only its absence (or a global that is no function) passes
// without a report, as a nil result; once defined, it is called and fails as any other.
TEST(CLua, AnOptionalCallSkipsOnlyAMissingFunction)
{
    // result is the expected string, with nullptr meaning nil; failed means two boxes and an
    // invalid object.
    const struct {
        const char* scripts;
        const char* result; // nullptr: nil
        bool failed;
    } cases[] = {
        {"hook = nil", nullptr, false},
        {"hook = 7", nullptr, false},
        {"function hook(a, b) return a .. b end", "ab", false},
        {"function hook() end", nullptr, false},
        {"function hook() error('script fault') end", nullptr, true},
    };
    for (const auto& c : cases) {
        CLua m;
        ASSERT_TRUE(m.DoString(c.scripts));
        plat::MessageRecorder rec;
        const luabind::object r = zr::lua::CallOptionalLuaFunctionResult(m, "hook", "a", "b");
        EXPECT_EQ(r.is_valid(), !c.failed) << c.scripts;
        EXPECT_EQ(rec.Records().size(), c.failed ? 2u : 0u) << c.scripts;
        if (!c.failed && c.result)
            EXPECT_EQ(luabind::object_cast<std::string>(r), c.result) << c.scripts;
        else if (!c.failed)
            EXPECT_EQ(luabind::type(r), LUA_TNIL) << c.scripts;
        EXPECT_EQ(lua_gettop(m.GetLuaState()), 0) << c.scripts;
    }
}

// Guarded reports exceptions that carry no Lua message as one Luabind Exception! box each: the
// std::exception text, or unknown exception for anything else. The value pushed before the calls
// is still there afterwards, so Guarded leaves alone stack entries it did not push.
TEST(CLua, FailureWithoutLuaMessageShowsOnlyTheException)
{
    CLua m;
    lua_State* L = m.GetLuaState();
    lua_pushstring(L, "unrelated value below the call");
    plat::MessageRecorder rec;
    zr::lua::detail::Guarded(m, [](lua_State*) { throw std::logic_error("cannot convert"); });
    zr::lua::detail::Guarded(m, [](lua_State*) { throw 42; });
    auto recs = rec.Records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].caption, "Luabind Exception!");
    EXPECT_EQ(recs[0].text, "cannot convert");
    EXPECT_EQ(recs[1].text, "unknown exception");
    EXPECT_EQ(lua_gettop(L), 1);
}

// Only a machine made with the second constructor argument true reloads an edited script, and it
// does so into its existing state. keep survives and loads counts both runs, while the other
// machine stays at one load. A further check with no new edit reloads nothing.
TEST(CLua, ReloadsChangedScripts)
{
    zr::gui::CFileChangesMonitor::SetPollInterval(50);
    qvtest::TempDir dir;
    dir.Write("s.lua", "function f() return 1 end\nloads = (loads or 0) + 1\n");
    CLua off("", false);
    CLua on("", true);
    off.LoadScript(dir.File("s.lua"));
    on.LoadScript(dir.File("s.lua"));
    on.DoString("keep = 7");
    // The appended comment makes the new text longer than the old one.
    dir.Write("s.lua", "function f() return 2 end\nloads = (loads or 0) + 1 -- edited\n");
    // The second lambda runs between checks of the first, asking both machines for changes each
    // round.
    EXPECT_TRUE(qvtest::WaitUntil([&] { return GlobalNumber(on, "loads") >= 2; },
                                  [&] {
                                      on.CheckFileChanges();
                                      off.CheckFileChanges();
                                  }));
    EXPECT_EQ(GlobalNumber(on, "loads"), 2);
    EXPECT_EQ(GlobalNumber(on, "keep"), 7);
    EXPECT_EQ(GlobalNumber(off, "loads"), 1);
    on.CheckFileChanges();
    EXPECT_EQ(GlobalNumber(on, "loads"), 2);
    zr::gui::CFileChangesMonitor::SetPollInterval(1000);
}
