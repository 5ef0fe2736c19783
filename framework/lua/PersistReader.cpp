// Rebuilding a graph of Lua values. The input is treated as malformed until proven otherwise:
// every count, length, reference and type is checked against the data and the stack.
#include "framework/lua/LuaBytecode.h"
#include "framework/lua/PersistFormat.h"
#include "framework/lua/PersistScripts.h"
#include "framework/lua/Persistence.h"
#include "framework/lua/ReadLimits.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace zr {
namespace lua {
namespace persist {
namespace {

// Makes a closure with one fresh upvalue holding its argument: the box an upvalue travels in.
const char kBoxFactory[] = "local v = ... return function() return v end";

// A path into a script's tree of functions deeper than the compiler goes.
constexpr int32_t kMaxPathLength = 200;

class Reader {
public:
    Reader(lua_State* L, Mode mode, const ReadLimits& limits)
        : L(L), mData(mode == Mode::kData), mLimits(limits), mScripts(L)
    {
        size_t n;
        mBytes = reinterpret_cast<const unsigned char*>(lua_tolstring(L, 2, &n));
        mSize = n;
    }

    void Run()
    {
        if (bytecode::ChunkHeader().empty())
            throw Refusal("Persisted functions are not supported by this Lua");
        lua_newtable(L);
        mRefs = lua_gettop(L);
        if (luaL_loadstring(L, kBoxFactory) != LUA_OK)
            throw LuaErrorPending();
        mBoxFactory = lua_gettop(L);
        mPermsHaveMeta = lua_getmetatable(L, 1) != 0;
        if (mPermsHaveMeta)
            lua_pop(L, 1);
        mKinds.push_back(0);
        Value();
        if (mPos != mSize)
            Fail("data after the end of the value");
        lua_replace(L, 3);
        lua_settop(L, 3);
    }

private:
    struct ProtoInfo {
        const ScriptChunks::Chunk* chunk;
        const bytecode::Function* function;
    };

    [[noreturn]] static void Fail(const char* why) { throw Refusal(std::string("Malformed persisted data: ") + why); }
    // In the data mode: what the data holds is not a plain value.
    void PlainOnly(const char* what) const
    {
        if (mData)
            throw Refusal(std::string("Saved data holds ") + what + "; only plain values are read");
    }
    size_t Left() const { return mSize - mPos; }
    void Bytes(void* out, size_t n)
    {
        if (n > Left())
            Fail("unexpected end of data");
        if (n == 0)
            return;
        std::memcpy(out, mBytes + mPos, n);
        mPos += n;
    }
    int32_t I32()
    {
        int32_t v;
        Bytes(&v, 4);
        return v;
    }
    uint8_t Byte()
    {
        uint8_t v;
        Bytes(&v, 1);
        return v;
    }
    // A count of items each taking at least minBytes of the data still unread.
    int32_t Count(size_t minBytes)
    {
        int32_t n = I32();
        if (n < 0 || static_cast<size_t>(n) > Left() / minBytes)
            Fail("count larger than the data");
        return n;
    }

    // Reads an object that must be a Lua value (not a prototype or an upvalue) and pushes it.
    void Value()
    {
        int type = Object();
        if (type == kPrototype || type == kUpvalue)
            Fail("prototype or upvalue where a value belongs");
    }

    // Reads one object, pushes its value and returns its type code (0 for nil).
    int Object()
    {
        DepthGuard depth(L, mDepth, kPersistMaxDepth, "unpersist");
        const int32_t kind = I32();
        if (kind == 0) {
            const int32_t ref = I32();
            if (ref == 0) {
                lua_pushnil(L);
            } else {
                if (ref < 0 || ref >= static_cast<int32_t>(mKinds.size()))
                    Fail("reference to an object not yet read");
                // One assigned but not yet registered reads as nil.
                lua_rawgeti(L, mRefs, ref);
            }
            ProtectedGcStep(L);
            if (ref != 0 && mKinds[ref] == kPrototype)
                mLastProto = ref;
            return ref == 0 ? 0 : mKinds[ref];
        }
        if (kind != 1)
            Fail("unknown object kind");
        const int32_t ref = I32();
        if (ref != static_cast<int32_t>(mKinds.size()))
            Fail("reference number out of sequence");
        const int32_t type = I32();
        mKinds.push_back(static_cast<uint8_t>(type == kPermanent ? 0 : type));
        switch (type) {
        case kFunction:
        case kPrototype:
        case kUpvalue: PlainOnly("a function"); break;
        case kUserdata: PlainOnly("a userdata"); break;
        case kThread: PlainOnly("a coroutine"); break;
        default: break;
        }
        switch (type) {
        case kBoolean: {
            const int32_t b = I32();
            if (b != 0 && b != 1)
                Fail("bad boolean");
            lua_pushboolean(L, b);
            break;
        }
        case kLightUserdata: throw Refusal("Light userdata cannot be unpersisted");
        case kNumber: {
            double d;
            Bytes(&d, 8);
            lua_pushnumber(L, d);
            break;
        }
        case kString: {
            const int32_t n = Count(1);
            lua_pushlstring(L, reinterpret_cast<const char*>(mBytes + mPos), n);
            mPos += n;
            break;
        }
        case kTable: Table(ref); break;
        case kFunction: Function(ref); break;
        case kUserdata: Userdata(ref); break;
        case kThread: Thread(ref); break;
        case kPrototype: Prototype(ref); break;
        case kUpvalue:
            Value();
            lua_pushvalue(L, mBoxFactory);
            lua_insert(L, -2);
            Call(1);
            break;
        case kPermanent: {
            Value();
            size_t len = 0;
            const char* key = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &len) : nullptr;
            const bool globalsKey = key && len == kGlobalsKeyLength && std::memcmp(key, kGlobalsKey, len) == 0;
            if (mPermsHaveMeta)
                ProtectedGetTable(L, 1);
            else
                lua_rawget(L, 1);
            // The reserved key names the reading state's globals unless the permanents name it.
            if (lua_isnil(L, -1) && globalsKey) {
                PlainOnly("the globals table");
                lua_pop(L, 1);
                lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
            }
            break;
        }
        default: Fail("unknown type code");
        }
        lua_pushvalue(L, -1);
        lua_rawseti(L, mRefs, ref);
        ProtectedGcStep(L);
        if (mLimits.OverMemory())
            throw Refusal(ReadLimits::MemoryLimitMessage());
        return type == kPermanent ? 0 : type;
    }

    // Flag 1: the value is what a rebuilding function returns.
    bool Rebuilt()
    {
        const int32_t flag = I32();
        if (flag == 0)
            return false;
        if (flag != 1)
            Fail("bad special flag");
        PlainOnly("a value rebuilt by a function");
        Value();
        if (!lua_isfunction(L, -1))
            Fail("rebuilding object is not a function");
        Call(0);
        return true;
    }

    // Calls the function below its arguments on top; its one result replaces them. Whatever
    // it allocates beyond the memory limit fails.
    void Call(int arguments)
    {
        ReadLimits::Strict strict(L);
        if (lua_pcall(L, arguments, 1, 0) != LUA_OK)
            throw LuaErrorPending();
    }

    void Table(int ref)
    {
        if (Rebuilt())
            return;
        lua_newtable(L);
        const int table = lua_gettop(L);
        lua_pushvalue(L, table);
        lua_rawseti(L, mRefs, ref); // before the contents, so that cycles resolve
        Value();
        if (!lua_isnil(L, -1))
            PlainOnly("a metatable");
        if (lua_istable(L, -1))
            lua_setmetatable(L, table);
        else
            lua_pop(L, 1);
        for (;;) {
            Value();
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            if (lua_type(L, -1) == LUA_TNUMBER && std::isnan(lua_tonumber(L, -1)))
                Fail("table key is NaN");
            Value();
            lua_rawset(L, table);
        }
    }

    void Userdata(int ref)
    {
        if (Rebuilt())
            return;
        const int32_t n = Count(1);
        void* block = lua_newuserdata(L, n);
        if (n > 0)
            std::memcpy(block, mBytes + mPos, n);
        mPos += n;
        lua_pushvalue(L, -1);
        lua_rawseti(L, mRefs, ref);
        Value();
        if (lua_istable(L, -1))
            lua_setmetatable(L, -2);
        else
            lua_pop(L, 1);
    }

    void Function(int ref)
    {
        const int n = Byte();
        if (Object() != kPrototype)
            Fail("function without a prototype");
        lua_pop(L, 1);
        auto it = mProtos.find(mLastProto);
        if (mLastProto == 0 || it == mProtos.end())
            Fail("function whose prototype is not complete");
        const ProtoInfo& info = it->second;
        if (info.function->upvalues != static_cast<size_t>(n))
            Fail("upvalue count differs from the prototype's");
        // The code comes from the script as compiled just now; the data gives only upvalues.
        const std::string chunk = bytecode::ChunkOf(info.chunk->dump, *info.function);
        if (luaL_loadbufferx(L, chunk.data(), chunk.size(), "=script", "b") != LUA_OK)
            throw LuaErrorPending();
        const int func = lua_gettop(L);
        lua_pushvalue(L, func);
        lua_rawseti(L, mRefs, ref);
        for (int i = 1; i <= n; ++i) {
            if (Object() != kUpvalue || !lua_isfunction(L, -1))
                Fail("upvalue expected");
            const char* name = lua_getupvalue(L, func, i);
            lua_pop(L, 1);
            if (name && std::strcmp(name, "_ENV") == 0) {
                // The environment is never the data's: the reader's globals, in a cell of its own.
                lua_getupvalue(L, -1, 1);
                lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
                const bool globals = lua_rawequal(L, -1, -2);
                if (!globals)
                    throw Refusal("Persisted function's environment is not the globals table");
                lua_setupvalue(L, func, i);
                lua_pop(L, 1);
            } else {
                lua_upvaluejoin(L, func, i, -1, 1);
            }
            lua_pop(L, 1);
        }
        // The environment travels as the _ENV upvalue.
        if (Object() != 0 || !lua_isnil(L, -1))
            Fail("function environment must be nil");
        lua_pop(L, 1);
    }

    // A reference to a function of one of the game's scripts, resolved against the script as
    // it is now.
    void Prototype(int ref)
    {
        Value();
        if (lua_type(L, -1) != LUA_TSTRING)
            Fail("prototype without a script name");
        size_t len;
        const char* s = lua_tolstring(L, -1, &len);
        const std::string name(s, len);
        lua_pop(L, 1);
        const int32_t length = Count(4);
        if (length > kMaxPathLength)
            Fail("prototype path too long");
        std::vector<int32_t> path(static_cast<size_t>(length));
        for (int32_t& index : path)
            index = I32();
        uint64_t hash;
        Bytes(&hash, 8);
        const ScriptChunks::Chunk& chunk = mScripts.Get(name, "Persisted function refers to");
        const bytecode::Function* f = &chunk.root;
        for (int32_t index : path) {
            if (index < 0 || static_cast<size_t>(index) >= f->nested.size())
                throw Refusal("Persisted function not found in script " + name);
            f = &f->nested[static_cast<size_t>(index)];
        }
        if (f->hash != hash)
            throw Refusal("Persisted function's script " + name + " has changed since the data was saved");
        mProtos[ref] = ProtoInfo{&chunk, f};
        mLastProto = ref;
        // Prototypes are not Lua values; the reference table holds a stand-in.
        lua_pushinteger(L, ref);
    }

    void Thread(int ref)
    {
        lua_State* co = lua_newthread(L);
        lua_pushvalue(L, -1);
        lua_rawseti(L, mRefs, ref);
        const int32_t n = Count(8);
        if (!lua_checkstack(co, n + 1))
            Fail("thread stack too large");
        for (int32_t i = 0; i < n; ++i) {
            Value();
            lua_xmove(L, co, 1);
        }
        if (I32() != 1)
            Fail("only threads that have not started or have ended can be rebuilt");
        for (int i = 0; i < 6; ++i)
            I32(); // the base call record, base and top: implied by the slots
        if (Object() != 0 || !lua_isnil(L, -1))
            Fail("only threads that have not started or have ended can be rebuilt");
        lua_pop(L, 1);
    }

    lua_State* L;
    const bool mData; // plain values only
    const ReadLimits& mLimits;
    const unsigned char* mBytes = nullptr;
    size_t mSize = 0, mPos = 0;
    int mRefs = 0, mBoxFactory = 0;
    bool mPermsHaveMeta = false;
    int mDepth = 0;
    int mLastProto = 0;          // reference number of the prototype read last
    std::vector<uint8_t> mKinds; // type code per reference number
    std::unordered_map<int, ProtoInfo> mProtos;
    ScriptChunks mScripts;
};

} // namespace

int Read(lua_State* L, Mode mode)
{
    const ReadLimits limits(L);
    return RunGuarded(L, [&] {
        Reader r(L, mode, limits);
        r.Run();
    });
}

} // namespace persist
} // namespace lua
} // namespace zr
