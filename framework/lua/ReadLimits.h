#pragma once
// A save is outside input: while one is read, the Lua code that runs (functions rebuilt from the
// data, the scripts' own reading code) gets an instruction budget, and the state may grow only by
// a bounded amount, so that no save can hang the game or make it grow without end.
#include <cstddef>
#include <cstdint>

struct lua_State;
struct lua_Debug;

namespace zr {
namespace lua {

// Lua instructions that may run while one save is read (a small fraction of a second's work).
constexpr int64_t kReadInstructionLimit = 10'000'000;
// Bytes by which the Lua state may grow while one save is read.
constexpr size_t kReadMemoryLimit = size_t(64) << 20;

// What the allocator of the game's machines counts. The cap refuses an allocation only inside
// a ReadLimits::Strict scope: Lua raises a memory error there, which a protected call catches.
struct MemoryAccount {
    size_t used = 0;
    size_t cap = SIZE_MAX;
    int strict = 0;
};

// The allocator of the game's machines; ud is their MemoryAccount.
void* CountingAlloc(void* ud, void* block, size_t oldSize, size_t newSize);

class ReadLimits {
public:
    // Limits on the state of L until the object is gone. Limits begun while others are in force
    // on the same state share the outer budget.
    explicit ReadLimits(lua_State* L, int64_t instructions = kReadInstructionLimit, size_t memory = kReadMemoryLimit);
    ~ReadLimits();
    ReadLimits(const ReadLimits&) = delete;
    ReadLimits& operator=(const ReadLimits&) = delete;

    // Whether the state has grown by more than the memory limit since the outermost limits began.
    bool OverMemory() const;

    // Allocations beyond the memory limit fail while one exists; only around protected calls.
    class Strict {
    public:
        explicit Strict(lua_State* L);
        ~Strict();
        Strict(const Strict&) = delete;
        Strict& operator=(const Strict&) = delete;

    private:
        MemoryAccount* mAccount;
    };

    static const char* InstructionLimitMessage();
    static const char* MemoryLimitMessage();

private:
    static void CountHook(lua_State* L, lua_Debug* ar);
    static size_t StateBytes(lua_State* L);

    lua_State* L;
    lua_State* mMain;    // the state's main thread: limits are per state
    ReadLimits* mOuter;  // limits in force when these began (any state)
    ReadLimits* mBudget; // the limits whose budget counts: these, or the outer ones on the same state
    int64_t mLeft = 0;   // instructions left (in the budget's own object)
    size_t mStartBytes = 0;
    size_t mMemory = 0;
    MemoryAccount* mAccount = nullptr;
    size_t mOldCap = SIZE_MAX;
    // The hook on L before these limits.
    void (*mOldHook)(lua_State*, lua_Debug*) = nullptr;
    int mOldMask = 0;
    int mOldCount = 0;
};

} // namespace lua
} // namespace zr
