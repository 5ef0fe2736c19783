#pragma once
// The table of live allocations (address, size, source file, line) and the leak report
// "mem_leaks.txt" written from it. Whatever hooks allocations adds and removes the entries.
#include "engine/core/CriticalLock.h"

#include <cstdint>
#include <map>
#include <string>

namespace Kivo {

class MemoryLeakTracker {
public:
    struct Allocation {
        int32_t size = 0;
        std::string file;
        int32_t line = 0;
    };

    MemoryLeakTracker() = default;
    // Writes the report when the report at exit is switched on.
    ~MemoryLeakTracker();

    // The engine-wide tracker.
    static MemoryLeakTracker& Get();

    void AddAllocation(uintptr_t address, int32_t size, const char* file, int32_t line);
    void RemoveAllocation(uintptr_t address);
    // The report's text under a header naming the given time (asctime form, with its line end).
    std::string ReportText(const std::string& asctimeText) const;
    // Writes the report to the file (and the debug trace) while tracking; false when not written.
    bool WriteReport(const std::string& path = "mem_leaks.txt");

    bool mTracking = true;
    bool mReportAtExit = false;

private:
    std::map<uintptr_t, Allocation> mAllocations;
    mutable CriticalLock mLock;
};

} // namespace Kivo
