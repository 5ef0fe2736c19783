/*
 * Keeps the engine-wide map from allocation address to size, file and line under a lock, and turns
 * it into a leak report. While mTracking is false, adds, removes and report writes do nothing. The
 * destructor writes the report when mReportAtExit is set and then switches tracking off.
 */
#include "engine/app/MemoryLeakTracker.h"

#include "engine/core/Text.h"
#include "platform/fs/AtomicFile.h"
#include "platform/time/Clock.h"

#include <cstdio>
#include <ctime>

namespace Kivo {

MemoryLeakTracker::~MemoryLeakTracker()
{
    if (mReportAtExit)
        WriteReport();
    // From here on, allocation hooks that run during later teardown leave the map alone.
    mTracking = false;
}

MemoryLeakTracker& MemoryLeakTracker::Get()
{
    static MemoryLeakTracker tracker;
    return tracker;
}

void MemoryLeakTracker::AddAllocation(uintptr_t address, int32_t size, const char* file, int32_t line)
{
    if (!mTracking)
        return;
    ScopedLock lock(mLock);
    // A reused address overwrites the record left by any earlier allocation there.
    Allocation& a = mAllocations[address];
    a.size = size;
    // File names in the leak report keep their fixed field: at most 259 characters.
    a.file = std::string(file ? file : "").substr(0, 259);
    a.line = line;
}

void MemoryLeakTracker::RemoveAllocation(uintptr_t address)
{
    if (!mTracking)
        return;
    ScopedLock lock(mLock);
    mAllocations.erase(address);
}

std::string MemoryLeakTracker::ReportText(const std::string& asctimeText) const
{
    ScopedLock lock(mLock);
    std::string s = FormatString("Memory Leak Report for %s\n", asctimeText.c_str());
    int64_t total = 0;
    for (const auto& entry : mAllocations) {
        const Allocation& a = entry.second;
        // Sizes of 1 or less get the singular "byte".
        s += FormatString("%s(%d) : Leak %d byte%s\n", a.file.c_str(), a.line, a.size, a.size > 1 ? "s" : "");
        total += a.size;
    }
    s += "-----------------------------------------------------------\n";
    // The total is summed in 64 bits and its KB figure is truncated: 3000 bytes gives 2KB.
    s += FormatString("Total Unfreed: %lld bytes (%lldKB)\n\n", static_cast<long long>(total),
                      static_cast<long long>(total / 1024));
    return s;
}

bool MemoryLeakTracker::WriteReport(const std::string& path)
{
    if (!mTracking)
        return false;
    std::string text = ReportText(plat::LocalTimeText());
    // The result reports only the file write; the trace line gets the text either way.
    bool ok = plat::WriteFileAtomically(path, text);
    DebugTrace("\n%s", text.c_str());
    return ok;
}

} // namespace Kivo
