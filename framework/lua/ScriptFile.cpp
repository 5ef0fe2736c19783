#include "framework/lua/ScriptFile.h"

#include "platform/fs/PathMap.h"

#include <lua.hpp>

#include <cstdio>

namespace zr {
namespace lua {

bool ReadScriptFile(const std::string& fileName, std::string& bytes)
{
    std::FILE* f = std::fopen(plat::MapPath(fileName).c_str(), "rb");
    if (!f)
        return false;
    bytes.clear();
    char buf[16384];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

int LoadScriptChunk(lua_State* L, const char* fileName)
{
    std::string bytes;
    if (!ReadScriptFile(fileName, bytes)) {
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
