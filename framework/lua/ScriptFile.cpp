#include "framework/lua/ScriptFile.h"

#include "platform/fs/FileSystem.h"

#include <lua.hpp>

#include <cstdio>

namespace zr {
namespace lua {

int LoadScriptChunk(lua_State* L, const char* fileName)
{
    std::string bytes;
    if (!plat::ReadWholeFile(fileName, bytes)) {
        lua_pushfstring(L, "cannot open %s", fileName);
        return LUA_ERRFILE;
    }
    // Skip a first line starting with '#', as the stand-alone interpreter does.
    size_t start = 0;
    if (!bytes.empty() && bytes[0] == '#') {
        start = bytes.find('\n');
        start = start == std::string::npos ? bytes.size() : start;
    }
    std::string chunkName = std::string("@") + fileName;
    return luaL_loadbufferx(L, bytes.data() + start, bytes.size() - start, chunkName.c_str(), "t");
}

} // namespace lua
} // namespace zr
