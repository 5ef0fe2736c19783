#pragma once
// The files loaded into this process (the program first, then its shared libraries) and the
// memory segments each occupies.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace plat {

struct LoadedSegment {
    const void* start = nullptr;
    size_t size = 0; // in memory
    bool readable = false;
    bool writable = false;
    bool executable = false;
};

struct LoadedModule {
    std::string path; // empty for the program itself on some systems
    std::vector<LoadedSegment> segments;
};

// Calls visit for each loaded module, the program first, until it returns false.
void VisitLoadedModules(const std::function<bool(const LoadedModule&)>& visit);

} // namespace plat
