#pragma once
// Counted reference to a shared image entry, or a plain pointer to an unshared image. Releasing
// the last reference asks the application to purge unreferenced shared images.
#include "engine/graphics/SharedImageEntry.h"

namespace Kivo {

class Image;

class SharedImageHandle {
public:
    SharedImageEntry* mSharedImage = nullptr;
    MemoryImage* mUnsharedImage = nullptr;

    SharedImageHandle() = default;
    SharedImageHandle(const SharedImageHandle& other);
    explicit SharedImageHandle(SharedImageEntry* entry);
    ~SharedImageHandle();

    SharedImageHandle& operator=(const SharedImageHandle& other);
    SharedImageHandle& operator=(SharedImageEntry* entry);
    SharedImageHandle& operator=(MemoryImage* image);

    void Release();
    MemoryImage* GetDisplayImage() const;
    MemoryImage* GetMemoryImage() const;
    Image* GetImage() const;
    // Why the shared picture was refused for what it declares; empty when it was not.
    std::string GetRefusal() const;
};

} // namespace Kivo
