#pragma once
#include <cstdint>
#include <string>

namespace Kivo {

class MemoryImage;

// Entry of the application's table of shared images.
struct SharedImageEntry {
    MemoryImage* mImage = nullptr;
    int32_t mRefCount = 0;
    // Why the picture was refused for what it declares, when its load failed for that.
    std::string mRefusal;
};

} // namespace Kivo
