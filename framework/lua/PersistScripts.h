#pragma once
// The game's own script files, which persisted functions name instead of carrying code: a
// function is written as its script's name, the path to its prototype in the script's tree of
// functions and that prototype's hash, and rebuilt from the script as it is now.
#include "framework/lua/LuaBytecode.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

struct lua_State;

namespace zr {
namespace lua {
namespace persist {

// True for a script name of the data folder: relative, no "..", no control characters.
bool IsDataScriptName(const std::string& name);

class ScriptChunks {
public:
    struct Chunk {
        std::string dump;
        bytecode::Function root;
        // Path (nested indexes from the main function) of the first function with each hash.
        std::unordered_map<uint64_t, std::vector<int32_t>> paths;
    };

    explicit ScriptChunks(lua_State* L) : L(L) { }

    // The script compiled from its text through the Lua host, once per call of persist or
    // unpersist; raises a Refusal (with what) when the name is outside the data folder or the
    // script does not load.
    const Chunk& Get(const std::string& name, const char* what);

private:
    lua_State* L;
    std::map<std::string, Chunk> mChunks;
};

} // namespace persist
} // namespace lua
} // namespace zr
