#include "framework/lua/LuaBytecode.h"

#include <lua.hpp>

#include <cstring>

namespace zr {
namespace lua {
namespace bytecode {
namespace {

// Layout handled here: 4-byte int and instruction, 8-byte size_t and double, little endian.
constexpr size_t kHeaderSize = 18;

int CollectDump(lua_State*, const void* p, size_t n, void* ud)
{
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
    return 0;
}

std::string MakeHeader()
{
    lua_State* L = luaL_newstate();
    if (!L)
        return std::string();
    std::string dump;
    if (luaL_loadstring(L, "return") == LUA_OK)
        lua_dump(L, CollectDump, &dump);
    lua_close(L);
    if (dump.size() < kHeaderSize || dump.compare(0, 4, LUA_SIGNATURE) != 0)
        return std::string();
    const unsigned char* h = reinterpret_cast<const unsigned char*>(dump.data());
    const bool little = h[6] == 1;
    if (h[4] != 0x52 || !little || h[7] != 4 || h[8] != sizeof(size_t) || sizeof(size_t) != 8 ||
        h[9] != 4 || h[10] != 8 || h[11] != 0)
        return std::string();
    return dump.substr(0, kHeaderSize);
}

class DumpReader {
public:
    explicit DumpReader(const std::string& s) : mData(s), mPos(0) {}
    bool Bytes(void* out, size_t n)
    {
        if (n > mData.size() - mPos)
            return false;
        std::memcpy(out, mData.data() + mPos, n);
        mPos += n;
        return true;
    }
    bool Int(int32_t& v) { return Bytes(&v, 4) && v >= 0; }
    bool Byte(uint8_t& v) { return Bytes(&v, 1); }
    bool String(std::string* out)
    {
        uint64_t size;
        if (!Bytes(&size, 8))
            return false;
        if (size == 0) {
            if (out)
                out->clear();
            return true;
        }
        if (size > mData.size() - mPos)
            return false;
        if (out)
            out->assign(mData.data() + mPos, size - 1);
        mPos += size;
        return true;
    }
    bool Skip(size_t n)
    {
        if (n > mData.size() - mPos)
            return false;
        mPos += n;
        return true;
    }
    bool Function(Prototype& p, int depth)
    {
        int32_t line, count;
        if (depth > 200 || !Int(line) || !Int(line) || !Byte(p.numParams) || !Byte(p.isVararg) ||
            !Byte(p.maxStack) || !Int(count))
            return false;
        if (static_cast<size_t>(count) > (mData.size() - mPos) / 4)
            return false;
        p.code.resize(count);
        if (!Bytes(p.code.data(), 4u * count) || !Int(count))
            return false;
        p.constants.clear();
        for (int32_t i = 0; i < count; ++i) {
            Constant k;
            uint8_t type;
            if (!Byte(type))
                return false;
            k.type = type;
            switch (type) {
            case LUA_TNIL:
                break;
            case LUA_TBOOLEAN: {
                uint8_t b;
                if (!Byte(b))
                    return false;
                k.boolean = b != 0;
                break;
            }
            case LUA_TNUMBER:
                if (!Bytes(&k.number, 8))
                    return false;
                break;
            case LUA_TSTRING:
                if (!String(&k.text))
                    return false;
                break;
            default:
                return false;
            }
            p.constants.push_back(std::move(k));
        }
        if (!Int(count) || static_cast<size_t>(count) > mData.size() - mPos)
            return false;
        p.protos.resize(count);
        for (Prototype& child : p.protos)
            if (!Function(child, depth + 1))
                return false;
        if (!Int(count) || static_cast<size_t>(count) > (mData.size() - mPos) / 2)
            return false;
        p.upvalues.resize(count);
        for (UpvalueDesc& u : p.upvalues)
            if (!Byte(u.inStack) || !Byte(u.index))
                return false;
        // Debug information is dropped: source, line numbers, local and upvalue names.
        if (!String(nullptr) || !Int(count) || !Skip(4u * count) || !Int(count))
            return false;
        for (int32_t i = 0; i < count; ++i)
            if (!String(nullptr) || !Skip(8))
                return false;
        if (!Int(count))
            return false;
        for (int32_t i = 0; i < count; ++i)
            if (!String(nullptr))
                return false;
        return true;
    }
    bool AtEnd() const { return mPos == mData.size(); }

private:
    const std::string& mData;
    size_t mPos;
};

// The instruction set of the linked Lua.
enum Op {
    MOVE, LOADK, LOADKX, LOADBOOL, LOADNIL, GETUPVAL, GETTABUP, GETTABLE, SETTABUP, SETUPVAL,
    SETTABLE, NEWTABLE, SELF, ADD, SUB, MUL, DIV, MOD, POW, UNM, NOT, LEN, CONCAT, JMP, EQ, LT, LE,
    TEST, TESTSET, CALL, TAILCALL, RETURN, FORLOOP, FORPREP, TFORCALL, TFORLOOP, SETLIST, CLOSURE,
    VARARG, EXTRAARG, kOpCount
};
constexpr int kMaxStack = 250;
constexpr int kRkConstant = 1 << 8;

// Table sizes an instruction may ask for: far beyond any constructor a script could hold, and
// far below where the interpreter's size arithmetic overflows.
constexpr int64_t kMaxTableSize = 1 << 21;
constexpr int kFieldsPerFlush = 50;

// The "floating point byte" of table-size operands.
int64_t FloatingByte(int x)
{
    const int e = (x >> 3) & 0x1F;
    return e == 0 ? x : static_cast<int64_t>((x & 7) + 8) << (e - 1);
}

inline int OpOf(uint32_t i) { return static_cast<int>(i & 0x3F); }
inline int AOf(uint32_t i) { return static_cast<int>((i >> 6) & 0xFF); }
inline int COf(uint32_t i) { return static_cast<int>((i >> 14) & 0x1FF); }
inline int BOf(uint32_t i) { return static_cast<int>((i >> 23) & 0x1FF); }
inline int BxOf(uint32_t i) { return static_cast<int>(i >> 14); }
inline int SBxOf(uint32_t i) { return BxOf(i) - 131071; }
inline int AxOf(uint32_t i) { return static_cast<int>(i >> 6); }

} // namespace

const std::string& ChunkHeader()
{
    static const std::string header = MakeHeader();
    return header;
}

bool ParseDump(const std::string& dump, Prototype& out)
{
    const std::string& header = ChunkHeader();
    if (header.empty() || dump.size() < header.size() || dump.compare(0, header.size(), header) != 0)
        return false;
    std::string body = dump.substr(header.size());
    DumpReader r(body);
    return r.Function(out, 0) && r.AtEnd();
}

void AppendInt(std::string& out, int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

void AppendHead(std::string& out, const Prototype& p)
{
    AppendInt(out, 0); // line defined
    AppendInt(out, 0); // last line defined
    out.push_back(static_cast<char>(p.numParams));
    out.push_back(static_cast<char>(p.isVararg));
    out.push_back(static_cast<char>(p.maxStack));
    AppendInt(out, static_cast<int32_t>(p.code.size()));
    out.append(reinterpret_cast<const char*>(p.code.data()), 4 * p.code.size());
    AppendInt(out, static_cast<int32_t>(p.constants.size()));
    for (const Constant& k : p.constants) {
        out.push_back(static_cast<char>(k.type));
        if (k.type == LUA_TBOOLEAN)
            out.push_back(k.boolean ? 1 : 0);
        else if (k.type == LUA_TNUMBER)
            out.append(reinterpret_cast<const char*>(&k.number), 8);
        else if (k.type == LUA_TSTRING) {
            uint64_t size = k.text.size() + 1;
            out.append(reinterpret_cast<const char*>(&size), 8);
            out.append(k.text.data(), k.text.size());
            out.push_back('\0');
        }
    }
}

void AppendTail(std::string& out, const Prototype& p)
{
    AppendInt(out, static_cast<int32_t>(p.upvalues.size()));
    for (const UpvalueDesc& u : p.upvalues) {
        out.push_back(static_cast<char>(u.inStack));
        out.push_back(static_cast<char>(u.index));
    }
    const uint64_t noSource = 0;
    out.append(reinterpret_cast<const char*>(&noSource), 8);
    AppendInt(out, 0); // line information
    AppendInt(out, 0); // local names
    AppendInt(out, 0); // upvalue names
}

std::string BuildBody(const Prototype& p)
{
    std::string out;
    AppendBody(out, p, [&](std::string& o, size_t i) { o += BuildBody(p.protos[i]); });
    return out;
}

const char* Verify(const Prototype& p, const std::vector<const std::vector<UpvalueDesc>*>& nestedUpvalues)
{
    const int size = static_cast<int>(p.code.size());
    const int stack = p.maxStack;
    const int nk = static_cast<int>(p.constants.size());
    const int nups = static_cast<int>(p.upvalues.size());
    const int np = static_cast<int>(nestedUpvalues.size());
    if (size < 1 || OpOf(p.code[size - 1]) != RETURN)
        return "code does not end with a return";
    if (stack > kMaxStack || p.numParams > stack || p.isVararg > 7)
        return "bad frame size";
    for (const Constant& k : p.constants)
        if (k.type != LUA_TNIL && k.type != LUA_TBOOLEAN && k.type != LUA_TNUMBER && k.type != LUA_TSTRING)
            return "bad constant";
    for (int n = 0; n < np; ++n)
        for (const UpvalueDesc& u : *nestedUpvalues[n])
            if (u.inStack ? u.index >= stack : u.index >= nups)
                return "bad upvalue descriptor";
    auto reg = [&](int r) { return r >= 0 && r < stack; };
    auto rk = [&](int x) { return (x & kRkConstant) ? (x & 0xFF) < nk : reg(x); };
    auto target = [&](int pc, uint32_t ins) {
        int t = pc + 1 + SBxOf(ins);
        return t >= 0 && t < size;
    };
    auto next = [&](int pc, int op) { return pc + 1 < size && OpOf(p.code[pc + 1]) == op; };
    for (int pc = 0; pc < size; ++pc) {
        const uint32_t i = p.code[pc];
        const int op = OpOf(i), a = AOf(i), b = BOf(i), c = COf(i);
        bool ok = true;
        switch (op) {
        case MOVE: case UNM: case NOT: case LEN: ok = reg(a) && reg(b); break;
        case LOADK: ok = reg(a) && BxOf(i) < nk; break;
        case LOADKX: ok = reg(a) && next(pc, EXTRAARG) && AxOf(p.code[pc + 1]) < nk; break;
        case LOADBOOL: ok = reg(a) && (c == 0 || pc + 2 < size); break;
        case LOADNIL: ok = reg(a + b); break;
        case GETUPVAL: case SETUPVAL: ok = reg(a) && b < nups; break;
        case GETTABUP: ok = reg(a) && b < nups && rk(c); break;
        case GETTABLE: ok = reg(a) && reg(b) && rk(c); break;
        case SETTABUP: ok = a < nups && rk(b) && rk(c); break;
        case SETTABLE: ok = reg(a) && rk(b) && rk(c); break;
        case NEWTABLE: ok = reg(a) && FloatingByte(b) <= kMaxTableSize && FloatingByte(c) <= kMaxTableSize; break;
        case SELF: ok = reg(a + 1) && reg(b) && rk(c); break;
        case ADD: case SUB: case MUL: case DIV: case MOD: case POW: ok = reg(a) && rk(b) && rk(c); break;
        case CONCAT: ok = reg(a) && b <= c && reg(c); break;
        case JMP: ok = (a == 0 || reg(a - 1)) && target(pc, i); break;
        case EQ: case LT: case LE: ok = rk(b) && rk(c) && next(pc, JMP); break;
        case TEST: ok = reg(a) && next(pc, JMP); break;
        case TESTSET: ok = reg(a) && reg(b) && next(pc, JMP); break;
        case CALL: ok = reg(a) && (b == 0 || reg(a + b - 1)) && (c < 2 || reg(a + c - 2)); break;
        case TAILCALL: ok = reg(a) && (b == 0 || reg(a + b - 1)); break;
        case RETURN: ok = (b < 2 || reg(a + b - 2)) && (b == 1 || reg(a)); break;
        case FORLOOP: case FORPREP: ok = reg(a + 3) && target(pc, i); break;
        case TFORCALL: ok = reg(a + 2 + c) && c >= 1 && next(pc, TFORLOOP); break;
        case TFORLOOP: ok = reg(a + 1) && target(pc, i); break;
        case SETLIST: {
            const int64_t block = c != 0 ? c : (next(pc, EXTRAARG) ? AxOf(p.code[pc + 1]) : -1);
            ok = reg(a + b) && block >= 1 && (block - 1) * kFieldsPerFlush + b <= kMaxTableSize;
            break;
        }
        case CLOSURE: ok = reg(a) && BxOf(i) < np; break;
        case VARARG: ok = reg(a) && (b < 2 || reg(a + b - 2)); break;
        case EXTRAARG: ok = pc > 0 && (OpOf(p.code[pc - 1]) == LOADKX || OpOf(p.code[pc - 1]) == SETLIST); break;
        default: ok = false;
        }
        if (!ok)
            return "bad instruction";
    }
    return nullptr;
}

} // namespace bytecode
} // namespace lua
} // namespace zr
