#pragma once
#include <cstdint>

namespace Kivo {

class MemoryImage;

// Entry of the application's table of shared images.
struct SharedImageEntry {
    MemoryImage* mImage = nullptr;
    int32_t mRefCount = 0;
};

} // namespace Kivo
