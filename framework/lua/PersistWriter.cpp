// Writing a graph of Lua values. Every object gets a reference number the first time it is met;
// later meetings write the number only.
#include "framework/lua/LuaBytecode.h"
#include "framework/lua/PersistFormat.h"
#include "framework/lua/PersistScripts.h"
#include "framework/lua/Persistence.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace zr {
namespace lua {
namespace persist {
namespace {

// Writes the value at stack index 2, with the permanents table at index 1, into mOut. Every object
// is written either as a reference (0, number) or as a header (1, number, type) followed by its
// body. Numbers, reference-table values, prototypes and upvalues all draw from the one counter
// mCounter, and 0 stands for nil.
class Writer {
public:
    Writer(lua_State* L, Mode mode) : L(L), mData(mode == Mode::kData), mScripts(L) { }

    void Run()
    {
        // The keys are the values already met and the values are their reference numbers.
        lua_newtable(L); // reference table, weak keys so the writer holds nothing alive
        lua_newtable(L);
        lua_pushliteral(L, "k");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        mRefs = lua_gettop(L);
        // The globals table is kept on the stack so that Permanent and Function can compare
        // against it by identity.
        lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
        mGlobals = lua_gettop(L);
        // When the permanents table has a metatable, lookups go through ProtectedGetTable, so
        // __index can run and any error it raises becomes an exception. Otherwise the lookup is
        // raw.
        mPermsHaveMeta = lua_getmetatable(L, 1) != 0;
        if (mPermsHaveMeta)
            lua_pop(L, 1);
        lua_pushvalue(L, 2);
        Object();
        // Drops the reference and globals tables and leaves the result string on top, above the
        // permanents table and the value.
        lua_settop(L, 2);
        lua_pushlstring(L, mOut.data(), mOut.size());
    }

private:
    // Writes the four bytes in the host's own byte order; Byte and the 8-byte doubles and hashes
    // also go out raw.
    void I32(int32_t v) { mOut.append(reinterpret_cast<const char*>(&v), 4); }
    void Byte(uint8_t v) { mOut.push_back(static_cast<char>(v)); }
    // In the data mode: the value is not a plain one.
    void PlainOnly(const char* what) const
    {
        if (mData)
            throw Refusal(std::string("Attempt to persist ") + what + " as plain data");
    }
    void Header(int ref, int type)
    {
        I32(1);
        I32(ref);
        I32(type);
    }
    void Reference(int ref)
    {
        I32(0);
        I32(ref);
    }
    // A nil object ending a list; counted as a level like any object the reader reads.
    void Nil()
    {
        DepthGuard depth(L, mDepth, kPersistMaxDepth, "persist");
        Reference(0);
    }

    // Writes the value on top of the stack and leaves the stack as it was.
    void Object()
    {
        // Each nested object adds a level. A graph deeper than kPersistMaxDepth is refused here,
        // before any recursion runs out of native stack.
        DepthGuard depth(L, mDepth, kPersistMaxDepth, "persist");
        const int t = lua_type(L, -1);
        if (t == LUA_TNIL) {
            Reference(0);
            return;
        }
        int ref;
        if (t == LUA_TNUMBER) {
            // By bit pattern: NaN and -0 keep their identity, equal numbers share one entry.
            const double d = lua_tonumber(L, -1);
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            auto it = mNumbers.find(bits);
            if (it != mNumbers.end()) {
                Reference(it->second);
                return;
            }
            ref = ++mCounter;
            mNumbers.emplace(bits, ref);
        } else {
            // The number is assigned before the body is written, so a cycle refers back to it.
            // Example: for t = {} with t.x = t, t gets ref 1 and key "x" gets ref 2, then the
            // value t is written as Reference(1).
            lua_pushvalue(L, -1);
            lua_rawget(L, mRefs);
            if (!lua_isnil(L, -1)) {
                Reference(static_cast<int>(lua_tointeger(L, -1)));
                lua_pop(L, 1);
                return;
            }
            lua_pop(L, 1);
            ref = ++mCounter;
            lua_pushvalue(L, -1);
            lua_pushinteger(L, ref);
            lua_rawset(L, mRefs);
        }
        // The type slot is filled afterwards: either with kPermanent or with the value's own type
        // code.
        I32(1);
        I32(ref);
        // Permanent is checked only after a number is assigned, so a permanent that is met again
        // is written as a bare reference.
        if (Permanent())
            return;
        switch (t) {
        case LUA_TBOOLEAN:
            I32(kBoolean);
            I32(lua_toboolean(L, -1) ? 1 : 0);
            break;
        case LUA_TLIGHTUSERDATA: throw Refusal("Attempt to persist a light userdata");
        case LUA_TNUMBER: {
            I32(kNumber);
            const double d = lua_tonumber(L, -1);
            mOut.append(reinterpret_cast<const char*>(&d), 8);
            break;
        }
        case LUA_TSTRING: {
            size_t n;
            const char* s = lua_tolstring(L, -1, &n);
            // The length has to fit the signed 32-bit field.
            if (n > 0x7FFFFFFF)
                throw Refusal("String too long to persist");
            I32(kString);
            I32(static_cast<int32_t>(n));
            mOut.append(s, n);
            break;
        }
        case LUA_TTABLE:
            I32(kTable);
            // lua_getmetatable pushes something only when a metatable exists, so the pop happens
            // only in that case.
            if (mData && lua_getmetatable(L, -1)) {
                lua_pop(L, 1);
                PlainOnly("a table with a metatable");
            }
            // Special returns false after writing marker 0, and the literal contents then follow
            // the marker.
            if (!Special(true))
                Table();
            break;
        case LUA_TFUNCTION:
            PlainOnly("a function");
            I32(kFunction);
            Function();
            break;
        case LUA_TUSERDATA:
            PlainOnly("a userdata");
            I32(kUserdata);
            if (!Special(false))
                Userdata();
            break;
        case LUA_TTHREAD:
            PlainOnly("a coroutine");
            I32(kThread);
            Thread();
            break;
        default: throw Refusal("Type not persistable");
        }
    }

    // A value named by the permanents table (or the globals table) is written as its key.
    bool Permanent()
    {
        // Looks the value up as a key of the permanents table. A hit writes kPermanent followed by
        // the name that was found. In full mode only, a miss on the globals table writes
        // kGlobalsKey in its place.
        lua_pushvalue(L, -1);
        if (mPermsHaveMeta)
            ProtectedGetTable(L, 1);
        else
            lua_rawget(L, 1);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            if (mData || !lua_rawequal(L, -1, mGlobals))
                return false;
            lua_pushlstring(L, kGlobalsKey, kGlobalsKeyLength);
        }
        I32(kPermanent);
        Object();
        lua_pop(L, 1);
        return true;
    }

    // The "__persist" protocol; true when the value was written through a rebuilding function.
    bool Special(bool literalAllowed)
    {
        // Without a metatable, a table gets marker 0 and is written literally, while a userdata is
        // refused.
        if (!lua_getmetatable(L, -1)) {
            if (!literalAllowed)
                throw Refusal("Type not literally persistable by default");
            I32(0);
            return false;
        }
        lua_pushliteral(L, "__persist");
        lua_rawget(L, -2);
        switch (lua_type(L, -1)) {
        case LUA_TNIL:
            lua_pop(L, 2);
            if (!literalAllowed)
                throw Refusal("Type not literally persistable by default");
            I32(0);
            return false;
        // A true __persist means the value is written literally; a false one refuses it.
        case LUA_TBOOLEAN:
            if (!lua_toboolean(L, -1))
                throw Refusal("Metatable forbade persistence");
            lua_pop(L, 2);
            I32(0);
            return false;
        case LUA_TFUNCTION:
            // The stack here holds the value, its metatable and __persist, so -3 is the value. The
            // function it returns is written after marker 1, and then the result and the metatable
            // are popped.
            lua_pushvalue(L, -3);
            if (lua_pcall(L, 1, 1, 0) != LUA_OK)
                throw LuaErrorPending();
            if (!lua_isfunction(L, -1))
                throw Refusal("__persist function did not return a function");
            I32(1);
            Object();
            lua_pop(L, 2);
            return true;
        default: throw Refusal("__persist not nil, boolean, or function");
        }
    }

    void Table()
    {
        // A table is written as its metatable (nil when it has none), then key and value for each
        // pair, then a nil. A copy of the key is written because lua_next needs the original left
        // on the stack. A nil key can never come from lua_next, so the nil marks the end of the
        // list.
        const int table = lua_gettop(L);
        if (!lua_getmetatable(L, table))
            lua_pushnil(L);
        Object();
        lua_pop(L, 1);
        lua_pushnil(L);
        while (lua_next(L, table)) {
            lua_pushvalue(L, -2);
            Object();
            lua_pop(L, 1);
            Object();
            lua_pop(L, 1);
        }
        Nil();
    }

    void Userdata()
    {
        // A userdata is written as its raw payload bytes (length first) and then its metatable.
        // What those bytes point to is not followed.
        const size_t n = lua_rawlen(L, -1);
        if (n > 0x7FFFFFFF)
            throw Refusal("Userdata too large to persist");
        I32(static_cast<int32_t>(n));
        mOut.append(static_cast<const char*>(lua_touserdata(L, -1)), n);
        if (!lua_getmetatable(L, -1))
            lua_pushnil(L);
        Object();
        lua_pop(L, 1);
    }

    void Function()
    {
        if (lua_iscfunction(L, -1))
            throw Refusal("Attempt to persist a C function");
        const int func = lua_gettop(L);
        // The code stays in the game's scripts: only where the function is in its script goes
        // into the data.
        lua_Debug ar;
        lua_pushvalue(L, func);
        // ">" pops the copy of the function that was pushed. "S" fills in source and "u" fills in
        // nups.
        lua_getinfo(L, ">Su", &ar);
        // A source beginning with '@' names the file the chunk came from, and the name follows the
        // '@'.
        if (ar.source[0] != '@')
            throw Refusal("Attempt to persist a function from a string chunk");
        const std::string name = ar.source + 1;
        const ScriptChunks::Chunk& chunk = mScripts.Get(name, "Attempt to persist a function from");
        lua_pushvalue(L, func);
        // Dumps and parses this one function to get its hash. When the script as it loads now has
        // no prototype with that hash, the function is refused.
        const std::string dump = bytecode::Dump(L);
        lua_pop(L, 1);
        bytecode::Function self;
        if (!bytecode::ParseDump(dump, self))
            throw Refusal("Function prototype not understood");
        auto found = chunk.paths.find(self.hash);
        if (found == chunk.paths.end())
            throw Refusal("Attempt to persist a function that is no longer in its script " + name);
        // Every upvalue is checked before anything is written, so a refusal never comes after part
        // of the function is already in mOut.
        const int n = ar.nups;
        for (int i = 1; i <= n; ++i) {
            const char* upvalue = lua_getupvalue(L, func, i);
            const bool foreignEnvironment = std::strcmp(upvalue, "_ENV") == 0 && !lua_rawequal(L, -1, mGlobals);
            lua_pop(L, 1);
            if (foreignEnvironment)
                throw Refusal("Attempt to persist a function whose environment is not the globals table");
        }
        // The upvalue count is written in a single byte.
        Byte(static_cast<uint8_t>(n));
        Prototype(name, found->second, self.hash);
        for (int i = 1; i <= n; ++i)
            Upvalue(func, i);
        // The environment is the _ENV upvalue written above.
        Nil();
    }

    // A prototype: its script's name, its path in the script's tree of functions, its hash.
    void Prototype(const std::string& script, const std::vector<int32_t>& path, uint64_t hash)
    {
        // The key is the script name, a NUL byte, then the raw path, so that two places in a
        // script give different keys. A new prototype is written as its header, the name as a
        // string object, the path length, each index, and then the 8-byte hash.
        DepthGuard depth(L, mDepth, kPersistMaxDepth, "persist");
        // Prototypes have no Lua value; one place in one script is one object.
        std::string key = script;
        key.push_back('\0');
        key.append(reinterpret_cast<const char*>(path.data()), 4 * path.size());
        auto it = mProtos.find(key);
        if (it != mProtos.end()) {
            Reference(it->second);
            return;
        }
        const int ref = ++mCounter;
        mProtos.emplace(std::move(key), ref);
        Header(ref, kPrototype);
        lua_pushlstring(L, script.data(), script.size());
        Object();
        lua_pop(L, 1);
        I32(static_cast<int32_t>(path.size()));
        for (int32_t index : path)
            I32(index);
        mOut.append(reinterpret_cast<const char*>(&hash), 8);
    }

    void Upvalue(int func, int n)
    {
        DepthGuard depth(L, mDepth, kPersistMaxDepth, "persist");
        // Shared upvalues are one object, known by the interpreter's identity of the upvalue.
        lua_pushlightuserdata(L, lua_upvalueid(L, func, n));
        lua_rawget(L, mRefs);
        if (!lua_isnil(L, -1)) {
            Reference(static_cast<int>(lua_tointeger(L, -1)));
            lua_pop(L, 1);
            return;
        }
        lua_pop(L, 1);
        const int ref = ++mCounter;
        lua_pushlightuserdata(L, lua_upvalueid(L, func, n));
        lua_pushinteger(L, ref);
        lua_rawset(L, mRefs);
        Header(ref, kUpvalue);
        lua_getupvalue(L, func, n);
        Object();
        lua_pop(L, 1);
    }

    void Thread()
    {
        lua_State* co = lua_tothread(L, -1);
        // Refuses a coroutine that is running, suspended, or has status LUA_OK with an active
        // frame (lua_getstack at level 0 succeeds). What remains is a coroutine that has not
        // started or one with an error status.
        if (co == L)
            throw Refusal("Can't persist currently running thread");
        lua_Debug ar;
        const int status = lua_status(co);
        if (status == LUA_YIELD)
            throw Refusal("Can't persist a suspended coroutine");
        if (status == LUA_OK && lua_getstack(co, 0, &ar))
            throw Refusal("Can't persist currently running thread");
        // Not started: the function and its arguments. Dead: nothing.
        const int n = status == LUA_OK ? lua_gettop(co) : 0;
        I32(n);
        for (int i = 1; i <= n; ++i) {
            // Each value is pushed onto co, so co needs room for one more slot.
            if (!lua_checkstack(co, 1))
                throw Refusal("Lua stack overflow while persisting");
            lua_pushvalue(co, i);
            lua_xmove(co, L, 1);
            Object();
            lua_pop(L, 1);
        }
        I32(1); // the base call record
        I32(0);
        I32(n);
        I32(0);
        I32(0);
        I32(0); // base
        I32(n); // top
        Nil();  // no open upvalues
    }

    lua_State* L;
    const bool mData; // plain values only
    std::string mOut;
    // Numbers by bit pattern, because a Lua number can't serve as an identity key the way tables
    // and strings do in mRefs.
    std::unordered_map<uint64_t, int> mNumbers;
    // Prototypes are keyed by the name-and-path key built in Prototype.
    std::unordered_map<std::string, int> mProtos;
    // Scripts are cached per Writer, so each script is loaded at most once per persist call.
    ScriptChunks mScripts;
    // Pre-incremented before each use, so the first object gets 1 and 0 stays free for nil.
    int mCounter = 0;
    int mDepth = 0;
    int mRefs = 0;
    int mGlobals = 0;
    bool mPermsHaveMeta = false;
};

} // namespace

// RunGuarded runs the writer. A negative result tells Persist to raise the error that was left on
// the stack; otherwise the string is on top.
int Write(lua_State* L, Mode mode)
{
    return RunGuarded(L, [&] {
        Writer w(L, mode);
        w.Run();
    });
}

} // namespace persist
} // namespace lua
} // namespace zr
