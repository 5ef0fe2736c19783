// Persisted Lua values come back from save files: unpersist must refuse anything malformed.
// Functions in the data name their place in a script of the data folder; the target runs in a
// data folder of its own holding the one script its seeds name.
#include "framework/lua/CLua.h"
#include "framework/lua/Persistence.h"

#include <lua.hpp>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace {

const char kScript[] = R"(local shared = {hits = 0}
function counter(step)
  local n = 0
  return function(k) n = n + (k or step); shared.hits = shared.hits + 1; return n end,
         function() return n, shared.hits end
end
function rebuild(kind) return function() return {kind = kind, rebuilt = true} end end
function varargs(...) return select('#', ...), ... end
function sum(t) local s = 0 for i = 1, #t do s = s + t[i] end return s end
)";

// scripts\fuzz.lua in a temporary folder of this process's own, which becomes the working
// folder; removed at exit.
struct DataFolder {
    DataFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-fuzz-XXXXXX";
        if (!::mkdtemp(&folder[0]))
            return;
        path = folder;
        std::filesystem::create_directory(path / "scripts");
        std::ofstream(path / "scripts" / "fuzz.lua", std::ios::binary) << kScript;
        std::filesystem::current_path(path);
    }
    ~DataFolder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// The game's kind of machine (its libraries, its allocator); unpersist itself brings the limits
// the game reads under: an instruction budget for the rebuilding functions that run and a cap on
// what the state may grow by.
lua_State* State()
{
    static DataFolder data;
    static zr::lua::CLua machine;
    static lua_State* L = [] {
        zr::lua::OpenPersistenceLibrary(machine.GetLuaState());
        return machine.GetLuaState();
    }();
    return L;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lua_State* L = State();
    // The game's own mode (plain values) and the whole graph.
    for (const char* mode : {"data", "full"}) {
        lua_settop(L, 0);
        lua_getglobal(L, "pluto");
        lua_getfield(L, -1, "unpersist");
        lua_newtable(L);
        lua_getglobal(L, "print");
        lua_rawseti(L, -2, 1);
        lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
        lua_pushstring(L, mode);
        if (lua_pcall(L, 3, 1, 0) == LUA_OK) {
            // Whatever was rebuilt must persist again.
            lua_getfield(L, 1, "persist");
            lua_newtable(L);
            lua_getglobal(L, "print");
            lua_pushinteger(L, 1);
            lua_rawset(L, -3);
            lua_pushvalue(L, -3);
            lua_pushstring(L, mode);
            lua_pcall(L, 3, 1, 0);
        }
    }
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
