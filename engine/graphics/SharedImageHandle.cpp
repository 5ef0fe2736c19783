/*
 * Keeps a shared entry's reference count in step with the handles that point at it. Constructing
 * or assigning from an entry or a handle adds one, and Release drops one and clears both pointers.
 * When the count reaches zero, Release asks the global ImageHost, if one exists, for a purge. An
 * unshared image pointer is held without counting and takes precedence in GetMemoryImage.
 */
#include "engine/graphics/SharedImageHandle.h"

#include "engine/graphics/ImageHost.h"
#include "engine/graphics/MemoryImage.h"

namespace Kivo {

// Copies both pointers but counts only the shared one.
SharedImageHandle::SharedImageHandle(const SharedImageHandle& other)
    : mSharedImage(other.mSharedImage), mUnsharedImage(other.mUnsharedImage)
{
    if (mSharedImage)
        ++mSharedImage->mRefCount;
}

SharedImageHandle::SharedImageHandle(SharedImageEntry* entry) : mSharedImage(entry)
{
    if (mSharedImage)
        ++mSharedImage->mRefCount;
}

SharedImageHandle::~SharedImageHandle()
{
    Release();
}

SharedImageHandle& SharedImageHandle::operator=(const SharedImageHandle& other)
{
    if (this == &other)
        return *this;
    SharedImageEntry* entry = other.mSharedImage;
    if (entry)
        ++entry->mRefCount; // taken before the release so that self-sharing never drops to 0
    Release();
    mSharedImage = entry;
    return *this;
}

SharedImageHandle& SharedImageHandle::operator=(SharedImageEntry* entry)
{
    if (entry)
        ++entry->mRefCount;
    Release();
    mSharedImage = entry;
    return *this;
}

SharedImageHandle& SharedImageHandle::operator=(MemoryImage* image)
{
    // Release drops any shared entry first, so afterwards the handle holds only the unshared
    // image.
    Release();
    mUnsharedImage = image;
    return *this;
}

void SharedImageHandle::Release()
{
    mUnsharedImage = nullptr;
    if (mSharedImage) {
        // Nothing is deleted here; the handle only requests a purge.
        if (--mSharedImage->mRefCount == 0) {
            if (ImageHost* host = ImageHost::GetGlobal())
                host->RequestSharedImagePurge();
        }
        mSharedImage = nullptr;
    }
}

MemoryImage* SharedImageHandle::GetDisplayImage() const
{
    return mSharedImage ? mSharedImage->mImage : nullptr;
}

MemoryImage* SharedImageHandle::GetMemoryImage() const
{
    return mUnsharedImage ? mUnsharedImage : GetDisplayImage();
}

Image* SharedImageHandle::GetImage() const
{
    return GetMemoryImage();
}

std::string SharedImageHandle::GetRefusal() const
{
    // A handle that also holds an unshared image reports no refusal.
    return mSharedImage && !mUnsharedImage ? mSharedImage->mRefusal : std::string();
}

} // namespace Kivo
