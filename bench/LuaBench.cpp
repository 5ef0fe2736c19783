// The Lua host: persisting and rebuilding table graphs, and the guarded call beside a raw
// lua_pcall of the same function.
#include "framework/lua/CLua.h"
#include "framework/lua/LuaCall.h"
#include "framework/lua/Persistence.h"

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

// A graph of n entries: tables of 100 entries holding numbers, strings, shared subtables and
// back references, plus a few closures.
const char kMakeGraph[] = R"(
function make_graph(n)
  local root, shared = {}, {name = 'shared'}
  local count, t = 0, nil
  while count < n do
    if count % 100 == 0 then t = {parent = root}; root[#root + 1] = t; count = count + 1 end
    local k = count % 100
    if k % 10 == 0 then t[k] = shared
    elseif k % 3 == 0 then t[k] = 'text ' .. (count % 500)
    elseif k % 7 == 0 then t[k] = {x = k, y = -k}
    else t[k] = count * 0.5 end
    count = count + 1
  end
  local upvalue = 0
  root.inc = function() upvalue = upvalue + 1 return upvalue end
  root.get = function() return upvalue end
  return root
end
function add(a, b) return a + b end
)";

// Persisted closures name their place in a script of the data folder, so the graph comes from a
// script file in a data folder of the benchmark's own.
struct Machine {
    // The working folder at construction is kept in mOld so the destructor can return to it. The
    // member m is built before this body runs and destroyed after the destructor's body, so the
    // Lua state exists before the folder is entered and outlives the folder's removal.
    Machine() : mOld(std::filesystem::current_path())
    {
        // A random number in the folder name makes it unlikely that two runs share a folder.
        mFolder = std::filesystem::temp_directory_path() / ("qv-bench-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(mFolder / "scripts");
        // Binary mode writes the script bytes exactly as they are in kMakeGraph.
        std::ofstream(mFolder / "scripts" / "graph.lua", std::ios::binary) << kMakeGraph;
        // The folder is entered before the script is loaded, so relative paths such as the one
        // given to LoadScript start from mFolder.
        std::filesystem::current_path(mFolder);
        // The benchmarks below look up the global table pluto and its persist and unpersist
        // fields, which this call is relied on to provide.
        zr::lua::OpenPersistenceLibrary(m.GetLuaState());
        m.LoadScript("scripts\\graph.lua");
    }
    ~Machine()
    {
        // The previous folder is restored before the scratch folder is removed. The error_code
        // overload reports failures into ignored instead of throwing from the destructor.
        std::filesystem::current_path(mOld);
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    std::filesystem::path mOld, mFolder;
    zr::lua::CLua m;
};

void Persist(benchmark::State& state)
{
    Machine mc;
    lua_State* L = mc.m.GetLuaState();
    lua_getglobal(L, "make_graph");
    lua_pushinteger(L, state.range(0));
    lua_call(L, 1, 1);
    // The graph's stack index is kept so each iteration can cut the stack back to it. Each
    // iteration pushes the pluto table, the persist function and three arguments; a successful
    // call leaves the pluto table and the result above the graph, and lua_settop drops both.
    const int graph = lua_gettop(L);
    size_t bytes = 0;
    for (auto _ : state) {
        lua_getglobal(L, "pluto");
        lua_getfield(L, -1, "persist");
        lua_newtable(L);
        lua_pushvalue(L, graph);
        lua_pushliteral(L, "full"); // the graph holds closures
        if (lua_pcall(L, 3, 1, 0) != LUA_OK)
            state.SkipWithError(lua_tostring(L, -1));
        // Only the last iteration's result length is kept; the per-iteration byte count is taken
        // to be the same every time.
        bytes = lua_rawlen(L, -1);
        lua_settop(L, graph);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(Persist)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void Unpersist(benchmark::State& state)
{
    Machine mc;
    lua_State* L = mc.m.GetLuaState();
    lua_getglobal(L, "pluto");
    lua_getfield(L, -1, "persist");
    lua_newtable(L);
    lua_getglobal(L, "make_graph");
    lua_pushinteger(L, state.range(0));
    lua_call(L, 1, 1);
    lua_pushliteral(L, "full"); // the graph holds closures
    // One persist runs outside the timed loop, and its result is the input that every timed
    // unpersist reads.
    lua_call(L, 3, 1);
    const int data = lua_gettop(L);
    const size_t bytes = lua_rawlen(L, data);
    for (auto _ : state) {
        lua_getglobal(L, "pluto");
        lua_getfield(L, -1, "unpersist");
        lua_newtable(L);
        lua_pushvalue(L, data);
        lua_pushliteral(L, "full");
        if (lua_pcall(L, 3, 1, 0) != LUA_OK)
            state.SkipWithError(lua_tostring(L, -1));
        // Cutting the stack back to data drops the pluto table and the rebuilt graph, so the stack
        // stays the same height across iterations.
        lua_settop(L, data);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(Unpersist)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void RawPcall(benchmark::State& state)
{
    Machine mc;
    lua_State* L = mc.m.GetLuaState();
    for (auto _ : state) {
        lua_getglobal(L, "add");
        lua_pushnumber(L, 1);
        lua_pushnumber(L, 2);
        // With zero results, a successful call leaves nothing on the stack. On failure, the error
        // message is popped, so the stack is balanced either way.
        if (lua_pcall(L, 2, 0, 0) != LUA_OK)
            lua_pop(L, 1);
    }
}
BENCHMARK(RawPcall);

void GuardedCall(benchmark::State& state)
{
    // The same function and arguments as RawPcall, so the two timings differ only in the calling
    // path.
    Machine mc;
    for (auto _ : state)
        zr::lua::CallLuaFunction(mc.m, "add", 1, 2);
}
BENCHMARK(GuardedCall);

} // namespace
