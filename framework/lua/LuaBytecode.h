#pragma once
// Lua function prototypes in the binary chunk form of the linked Lua: taken apart from lua_dump,
// put back together without debug information, and checked before the binary loader sees them.
#include <cstdint>
#include <string>
#include <vector>

namespace zr {
namespace lua {
namespace bytecode {

struct Constant {
    int type = 0; // LUA_TNIL, LUA_TBOOLEAN, LUA_TNUMBER or LUA_TSTRING
    bool boolean = false;
    double number = 0;
    std::string text;
};

struct UpvalueDesc {
    uint8_t inStack = 0; // 1: a register of the enclosing function, 0: one of its upvalues
    uint8_t index = 0;
};

struct Prototype {
    std::vector<Constant> constants;
    std::vector<Prototype> protos;
    std::vector<uint32_t> code;
    uint8_t numParams = 0, isVararg = 0, maxStack = 0;
    std::vector<UpvalueDesc> upvalues;
};

// The binary-chunk header of the linked Lua; empty when its layout is not the one handled here.
const std::string& ChunkHeader();

// Takes apart the output of lua_dump (header included); false when it is not understood.
bool ParseDump(const std::string& dump, Prototype& out);

// Appends the function body (no header, no debug information). Nested bodies come from
// nested(out, i) so that callers holding ready-made bodies need not rebuild them.
template <class Nested>
void AppendBody(std::string& out, const Prototype& p, Nested&& nested);
// The same with the nested prototypes of p itself.
std::string BuildBody(const Prototype& p);

// Checks the code of p against its own counts and the upvalue descriptors of its nested
// prototypes, so that the interpreter never reads outside its registers, constants, upvalues
// or code. Returns null when it passes, else the reason.
const char* Verify(const Prototype& p, const std::vector<const std::vector<UpvalueDesc>*>& nestedUpvalues);

// Building blocks of AppendBody.
void AppendInt(std::string& out, int32_t v);
void AppendHead(std::string& out, const Prototype& p);
void AppendTail(std::string& out, const Prototype& p);

template <class Nested>
void AppendBody(std::string& out, const Prototype& p, Nested&& nested)
{
    AppendHead(out, p);
    AppendInt(out, static_cast<int32_t>(p.protos.size()));
    for (size_t i = 0; i < p.protos.size(); ++i)
        nested(out, i);
    AppendTail(out, p);
}

} // namespace bytecode
} // namespace lua
} // namespace zr
