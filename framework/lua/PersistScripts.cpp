/*
 * Turns a script name into its compiled chunk: the name is checked to stay inside the data folder,
 * the script is loaded and dumped through the Lua host, the dump is parsed into a tree of
 * prototypes, and each prototype's hash is mapped to its path in that tree. Each ScriptChunks
 * keeps its chunks by name, so a script is loaded at most once per instance.
 */
#include "framework/lua/PersistScripts.h"

#include "framework/lua/PersistFormat.h"
#include "framework/lua/ScriptFile.h"
#include "platform/fs/PathMap.h"

namespace zr {
namespace lua {
namespace persist {
namespace {

// Walks the tree depth first, parent before children and lower index first. emplace keeps the
// first path seen for a hash, so a later duplicate never replaces it. Example: the root gets {}
// and root.nested[1].nested[0] gets {1, 0}.
void IndexPaths(const bytecode::Function& f, std::vector<int32_t>& path,
                std::unordered_map<uint64_t, std::vector<int32_t>>& paths)
{
    paths.emplace(f.hash, path);
    for (size_t i = 0; i < f.nested.size(); ++i) {
        path.push_back(static_cast<int32_t>(i));
        IndexPaths(f.nested[i], path, paths);
        path.pop_back();
    }
}

} // namespace

bool IsDataScriptName(const std::string& name)
{
    if (name.empty() || plat::IsAbsolutePath(name))
        return false;
    size_t start = 0;
    // The loop runs one step past the end so that the last segment is checked as if a separator
    // followed it. Example: for "a/.." at i == 4, the segment from start 2 with length 2 equals
    // "..", so the name is refused. Only a segment that is exactly ".." fails; "..." passes.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size()) {
            const unsigned char c = static_cast<unsigned char>(name[i]);
            if (c < 0x20 || c == 0x7F)
                return false;
            if (c != '/' && c != '\\')
                continue;
        }
        if (name.compare(start, i - start, "..") == 0)
            return false;
        start = i + 1;
    }
    return true;
}

const ScriptChunks::Chunk& ScriptChunks::Get(const std::string& name, const char* what)
{
    auto it = mChunks.find(name);
    if (it != mChunks.end())
        return it->second;
    // The name is checked only on a cache miss, because any cached name has already passed.
    if (!IsDataScriptName(name))
        throw Refusal(std::string(what) + " a script outside the data folder: " + name);
    Chunk chunk;
    if (LoadScriptChunk(L, name.c_str()) != LUA_OK) {
        // The load error message is read before it is popped so that the Refusal can carry it; a
        // non-string error gives empty parentheses.
        std::string why = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        throw Refusal(std::string(what) + " a script that does not load: " + name + " (" + why + ")");
    }
    // Dumps the loaded main function, which is still on top, and then pops it, so the stack ends
    // as it began.
    chunk.dump = bytecode::Dump(L);
    lua_pop(L, 1);
    if (!bytecode::ParseDump(chunk.dump, chunk.root))
        throw Refusal("Compiled script not understood: " + name);
    std::vector<int32_t> path;
    IndexPaths(chunk.root, path, chunk.paths);
    // std::map keeps references to its elements valid across later insertions, so callers can hold
    // the returned Chunk while other scripts are added.
    return mChunks.emplace(name, std::move(chunk)).first->second;
}

} // namespace persist
} // namespace lua
} // namespace zr
