/*
 * Reads lua_dump output as a tree of functions with byte ranges, upvalue counts and hashes. A
 * reference header is built once by dumping a trivial chunk in a fresh state. ParseDump accepts
 * only dumps that start with that exact header. DumpReader then walks each function in the order
 * they are dumped, hashing code, constants and upvalue layout but skipping debug information.
 * ChunkOf prefixes the header to one function's bytes so lua_load accepts it alone.
 */
#include "framework/lua/LuaBytecode.h"

#include <lua.hpp>

#include <cstring>

namespace zr {
namespace lua {
namespace bytecode {
namespace {

// Layout handled here: 4-byte int and instruction, 8-byte size_t and double, little endian.
constexpr size_t kHeaderSize = 18;
// Bounds the recursion of DumpReader::Function, so deeply nested input fails instead of exhausting
// the native stack; the main function is depth 0.
constexpr int kMaxNesting = 200;

// Writer for lua_dump: appends each piece to the std::string passed as ud; returning 0 lets the
// dump continue.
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
    // If loading fails, dump stays empty and the size check below rejects it.
    if (luaL_loadstring(L, "return") == LUA_OK)
        lua_dump(L, CollectDump, &dump);
    lua_close(L);
    if (dump.size() < kHeaderSize || dump.compare(0, 4, LUA_SIGNATURE) != 0)
        return std::string();
    const unsigned char* h = reinterpret_cast<const unsigned char*>(dump.data());
    const bool little = h[6] == 1;
    // Any header whose version or size bytes differ from the layout this reader assumes gives an
    // empty result, which makes ParseDump refuse every dump.
    if (h[4] != 0x52 || !little || h[7] != 4 || h[8] != sizeof(size_t) || sizeof(size_t) != 8 || h[9] != 4 ||
        h[10] != 8 || h[11] != 0)
        return std::string();
    // Only the header is kept; the bytes after it belong to the trivial function.
    return dump.substr(0, kHeaderSize);
}

// FNV-1a, 64 bits: the same on every build of the same Lua.
class Hash {
public:
    // Bytes are folded in order, so equal hashes need the same fields added in the same sequence.
    void Add(const void* p, size_t n)
    {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i)
            mValue = (mValue ^ b[i]) * 0x100000001B3ull;
    }
    uint64_t Value() const { return mValue; }

private:
    uint64_t mValue = 0xCBF29CE484222325ull;
};

class DumpReader {
public:
    // Holds a reference to the dump, which must outlive the reader; reading starts just past the
    // header.
    explicit DumpReader(const std::string& s) : mData(s), mPos(kHeaderSize) { }

    bool Function(bytecode::Function& f, int depth)
    {
        f.begin = mPos;
        Hash hash;
        int32_t count;
        // Lines defined (not hashed), then parameters, vararg flag and frame size.
        if (depth > kMaxNesting || !Skip(8) || !Hashed(hash, 3) || !Int(count))
            return false;
        // The instruction count is hashed too, so moving bytes between code and constants changes
        // the hash.
        hash.Add(&count, 4);
        if (!Hashed(hash, 4u * size_t(count)))
            return false;
        if (!Int(count))
            return false;
        hash.Add(&count, 4);
        for (int32_t i = 0; i < count; ++i) {
            uint8_t type;
            if (!Byte(type))
                return false;
            hash.Add(&type, 1);
            switch (type) {
            case LUA_TNIL: break;
            case LUA_TBOOLEAN:
                if (!Hashed(hash, 1))
                    return false;
                break;
            case LUA_TNUMBER:
                if (!Hashed(hash, 8))
                    return false;
                break;
            case LUA_TSTRING:
                if (!String(&hash))
                    return false;
                break;
            default: return false;
            }
        }
        // The nested count is checked against the unread bytes before resize, so a huge count
        // cannot allocate a huge vector.
        if (!Int(count) || static_cast<size_t>(count) > mData.size() - mPos)
            return false;
        f.nested.resize(size_t(count));
        for (bytecode::Function& child : f.nested) {
            if (!Function(child, depth + 1))
                return false;
            // Each child's hash is folded into its parent's, so a change in any nested function
            // changes every enclosing hash.
            hash.Add(&child.hash, 8);
        }
        if (!Int(count))
            return false;
        f.upvalues = size_t(count);
        hash.Add(&count, 4);
        if (!Hashed(hash, 2u * size_t(count)))
            return false;
        // Debug information: source, line numbers, local and upvalue names.
        if (!String(nullptr) || !Int(count) || !Skip(4u * size_t(count)) || !Int(count))
            return false;
        // Each local variable is a name followed by 8 bytes that are skipped.
        for (int32_t i = 0; i < count; ++i)
            if (!String(nullptr) || !Skip(8))
                return false;
        if (!Int(count))
            return false;
        for (int32_t i = 0; i < count; ++i)
            if (!String(nullptr))
                return false;
        // end lies after the debug information, so [begin, end) covers this function and all
        // nested ones.
        f.end = mPos;
        f.hash = hash.Value();
        return true;
    }
    bool AtEnd() const { return mPos == mData.size(); }

private:
    bool Skip(size_t n)
    {
        // Comparing against the remaining size avoids overflowing mPos + n; mPos never exceeds the
        // size.
        if (n > mData.size() - mPos)
            return false;
        mPos += n;
        return true;
    }
    bool Hashed(Hash& hash, size_t n)
    {
        const size_t at = mPos;
        if (!Skip(n))
            return false;
        hash.Add(mData.data() + at, n);
        return true;
    }
    bool Int(int32_t& v)
    {
        if (4 > mData.size() - mPos)
            return false;
        std::memcpy(&v, mData.data() + mPos, 4);
        mPos += 4;
        // Negative values make Int fail, so every count callers see is non-negative.
        return v >= 0;
    }
    bool Byte(uint8_t& v)
    {
        if (mPos >= mData.size())
            return false;
        v = static_cast<uint8_t>(mData[mPos++]);
        return true;
    }
    bool String(Hash* hash)
    {
        uint64_t size;
        if (8 > mData.size() - mPos)
            return false;
        std::memcpy(&size, mData.data() + mPos, 8);
        mPos += 8;
        if (hash)
            hash->Add(&size, 8);
        // Checked as uint64_t before narrowing to size_t.
        if (size > mData.size() - mPos)
            return false;
        return hash ? Hashed(*hash, size_t(size)) : Skip(size_t(size));
    }

    const std::string& mData;
    size_t mPos;
};

} // namespace

const std::string& ChunkHeader()
{
    // Built once, on first use.
    static const std::string header = MakeHeader();
    return header;
}

bool ParseDump(const std::string& dump, Function& out)
{
    const std::string& header = ChunkHeader();
    if (header.empty() || dump.size() < header.size() || dump.compare(0, header.size(), header) != 0)
        return false;
    DumpReader r(dump);
    // AtEnd rejects dumps with bytes after the main function.
    return r.Function(out, 0) && r.AtEnd();
}

std::string Dump(lua_State* L)
{
    std::string dump;
    lua_dump(L, CollectDump, &dump);
    return dump;
}

std::string ChunkOf(const std::string& dump, const Function& f)
{
    // For example, a function at bytes 18 to 100 gives the header plus 82 bytes.
    return ChunkHeader() + dump.substr(f.begin, f.end - f.begin);
}

} // namespace bytecode
} // namespace lua
} // namespace zr
