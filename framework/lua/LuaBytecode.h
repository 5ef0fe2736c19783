#pragma once
// The functions of a compiled script as lua_dump writes them: where each one's bytes lie, so that
// one nested function can be loaded on its own, and a hash of what it does, so that a changed
// script is noticed. Only dumps the linked Lua made of a text chunk are read here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct lua_State;

namespace zr {
namespace lua {
namespace bytecode {

struct Function {
    size_t begin = 0, end = 0; // its bytes in the dump, nested functions included
    // Its frame, code, constants, upvalue layout and nested functions; not its lines or names,
    // so that edits to comments and layout keep it.
    uint64_t hash = 0;
    size_t upvalues = 0;
    std::vector<Function> nested;
};

// The binary-chunk header of the linked Lua; empty when its layout is not the one handled here.
const std::string& ChunkHeader();

// Takes apart the output of lua_dump (header included); false when it is not understood.
bool ParseDump(const std::string& dump, Function& out);

// lua_dump of the Lua function on top of the stack (left there).
std::string Dump(lua_State* L);

// A binary chunk of one function of the dump, for lua_load.
std::string ChunkOf(const std::string& dump, const Function& f);

} // namespace bytecode
} // namespace lua
} // namespace zr
