#pragma once
// Loading script files: the one place that turns a script name into a chunk, so the file source
// can change in one edit. Script files are text chunks; binary chunks are refused.
#include <string>

struct lua_State;

namespace zr {
namespace lua {

// Pushes the compiled chunk (LUA_OK) or an error message (a Lua error status).
int LoadScriptChunk(lua_State* state, const char* fileName);

} // namespace lua
} // namespace zr
