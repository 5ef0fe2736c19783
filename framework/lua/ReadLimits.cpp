#include "framework/lua/ReadLimits.h"

#include <lua.hpp>

#include <cstdlib>

namespace zr {
namespace lua {
namespace {

// The hook runs every this many instructions.
constexpr int kHookStep = 1000;

// The limits in force on this thread, innermost first (Lua states are used on one thread).
thread_local ReadLimits* tInnermost = nullptr;

// luabind builds objects that need 16-byte alignment inside Lua userdata, whose payload sits
// 8 bytes off the allocator's 16-byte blocks; shifting every block by that much aligns them.
size_t UserdataShift()
{
    static const size_t shift = [] {
        lua_State* L = luaL_newstate();
        if (!L)
            return size_t(0);
        const uintptr_t at = reinterpret_cast<uintptr_t>(lua_newuserdata(L, 16));
        lua_close(L);
        return static_cast<size_t>((16 - at % 16) % 16);
    }();
    return shift;
}

lua_State* MainThread(lua_State* L)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State* main = lua_tothread(L, -1);
    lua_pop(L, 1);
    return main;
}

MemoryAccount* AccountOf(lua_State* L)
{
    void* ud = nullptr;
    return lua_getallocf(L, &ud) == CountingAlloc ? static_cast<MemoryAccount*>(ud) : nullptr;
}

} // namespace

void* CountingAlloc(void* ud, void* block, size_t oldSize, size_t newSize)
{
    auto* account = static_cast<MemoryAccount*>(ud);
    const size_t shift = UserdataShift();
    const size_t old = block ? oldSize : 0; // without a block, oldSize tells the kind of object
    char* base = block ? static_cast<char*>(block) - shift : nullptr;
    if (newSize == 0) {
        std::free(base);
        account->used -= old;
        return nullptr;
    }
    if (newSize > old && account->strict > 0 &&
        (account->used > account->cap || newSize - old > account->cap - account->used))
        return nullptr;
    char* moved = static_cast<char*>(std::realloc(base, newSize + shift));
    if (!moved)
        return nullptr;
    account->used = account->used - old + newSize;
    return moved + shift;
}

ReadLimits::ReadLimits(lua_State* L, int64_t instructions, size_t memory)
    : L(L), mMain(MainThread(L)), mOuter(tInnermost), mBudget(this)
{
    for (ReadLimits* outer = mOuter; outer; outer = outer->mOuter) {
        if (outer->mMain == mMain) {
            mBudget = outer->mBudget;
            break;
        }
    }
    if (mBudget == this) {
        mLeft = instructions;
        mMemory = memory;
        mStartBytes = StateBytes(L);
        mAccount = AccountOf(L);
        if (mAccount) {
            mOldCap = mAccount->cap;
            const size_t cap = mAccount->used + memory < mAccount->used ? SIZE_MAX : mAccount->used + memory;
            mAccount->cap = cap < mOldCap ? cap : mOldCap;
        }
    }
    mOldHook = lua_gethook(L);
    mOldMask = lua_gethookmask(L);
    mOldCount = lua_gethookcount(L);
    tInnermost = this;
    // Coroutines made from here on inherit the hook.
    lua_sethook(L, CountHook, LUA_MASKCOUNT, mBudget->mLeft > 0 ? kHookStep : 1);
}

ReadLimits::~ReadLimits()
{
    lua_sethook(L, mOldHook, mOldMask, mOldCount);
    tInnermost = mOuter;
    if (mAccount)
        mAccount->cap = mOldCap;
}

size_t ReadLimits::StateBytes(lua_State* L)
{
    return static_cast<size_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + static_cast<size_t>(lua_gc(L, LUA_GCCOUNTB, 0));
}

bool ReadLimits::OverMemory() const
{
    const size_t now = StateBytes(L);
    return now > mBudget->mStartBytes && now - mBudget->mStartBytes > mBudget->mMemory;
}

const char* ReadLimits::InstructionLimitMessage()
{
    return "Reading the saved data ran over its instruction limit";
}

const char* ReadLimits::MemoryLimitMessage()
{
    return "Reading the saved data ran over its memory limit";
}

void ReadLimits::CountHook(lua_State* L, lua_Debug*)
{
    // A coroutine made under limits keeps the hook after they end; it counts only under the
    // limits of its own state.
    ReadLimits* limits = tInnermost;
    if (!limits)
        return;
    lua_State* main = MainThread(L);
    while (limits && limits->mMain != main)
        limits = limits->mOuter;
    if (!limits)
        return;
    ReadLimits* budget = limits->mBudget;
    budget->mLeft -= lua_gethookcount(L);
    const char* refusal = nullptr;
    if (budget->mLeft <= 0) {
        // From now on every instruction fails, so that no protected call inside a loop keeps it going.
        lua_sethook(L, CountHook, LUA_MASKCOUNT, 1);
        refusal = InstructionLimitMessage();
    } else if (limits->OverMemory()) {
        refusal = MemoryLimitMessage();
    }
    if (refusal) {
        lua_pushstring(L, refusal);
        lua_error(L);
    }
}

ReadLimits::Strict::Strict(lua_State* L) : mAccount(AccountOf(L))
{
    if (mAccount)
        ++mAccount->strict;
}

ReadLimits::Strict::~Strict()
{
    if (mAccount)
        --mAccount->strict;
}

} // namespace lua
} // namespace zr
