#pragma once
// What the writer and the reader of persisted Lua values share.
#include <lua.hpp>

#include <stdexcept>
#include <string>

namespace zr {
namespace lua {
namespace persist {

enum Type : int {
    kBoolean = 1,
    kLightUserdata = 2,
    kNumber = 3,
    kString = 4,
    kTable = 5,
    kFunction = 6,
    kUserdata = 7,
    kThread = 8,
    kPrototype = 9,
    kUpvalue = 10,
    kPermanent = 101,
};

// The globals table is written as a permanent under this key unless the script's permanents
// name it; a leading zero byte keeps it apart from keys a script would write.
inline const char kGlobalsKey[] = "\0globals";
constexpr size_t kGlobalsKeyLength = sizeof(kGlobalsKey) - 1;

// A Lua error whose value is on top of the stack; raised once the C++ frames are gone.
struct LuaErrorPending { };

// An error of our own, raised as a Lua error with this text.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Counts one level of nesting for the object being written or read; both directions refuse
// the same depth, so whatever can be written can be read.
class DepthGuard {
public:
    DepthGuard(lua_State* L, int& depth, int limit, const char* direction) : mDepth(depth)
    {
        if (++mDepth > limit)
            throw Refusal(std::string("Objects nested too deeply to ") + direction);
        if (!lua_checkstack(L, 16))
            throw Refusal(std::string("Lua stack overflow while trying to ") + direction);
    }
    ~DepthGuard() { --mDepth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& mDepth;
};

// Pushes t[k] for the table at index t and the key on top (replaced), honouring metamethods;
// Lua errors become LuaErrorPending.
void ProtectedGetTable(lua_State* L, int t);
// One step of garbage collection; errors of finalizers become LuaErrorPending.
void ProtectedGcStep(lua_State* L);

// Runs body (which may throw the two kinds above) and turns a failure into a Lua error once
// body's C++ objects are destroyed.
template <class Body> int RunGuarded(lua_State* L, Body&& body)
{
    bool failed = false;
    try {
        body();
    } catch (const LuaErrorPending&) {
        failed = true;
    } catch (const Refusal& e) {
        lua_pushstring(L, e.what());
        failed = true;
    } catch (const std::bad_alloc&) {
        lua_pushliteral(L, "not enough memory");
        failed = true;
    }
    if (failed)
        return -1;
    return 0;
}

} // namespace persist
} // namespace lua
} // namespace zr

namespace zr {
namespace lua {
namespace persist {

// Plain values only, or the whole graph (see Persistence.h).
enum class Mode { kData, kFull };

// With the permanents table at 1 and the root at 2: pushes the string (0) or the error (-1).
int Write(lua_State* L, Mode mode);
// With the permanents table at 1 and the data string at 2: pushes the value (0) or the error (-1).
int Read(lua_State* L, Mode mode);

} // namespace persist
} // namespace lua
} // namespace zr
