/*
 * Keeps the process-wide current host in an atomic pointer, and a lock-guarded table of shared
 * images keyed by file name and variant. Each entry is created on its first acquisition and loaded
 * only then. Images decode through ImageLib into MemoryImage objects. Entries whose reference
 * count has dropped to zero are deleted only by PurgeSharedImages.
 */
#include "engine/resources/ResourceHost.h"

#include "engine/graphics/FontHost.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/ImageLib.h"

#include <atomic>
#include <memory>

namespace Kivo {
namespace {

std::atomic<ResourceHost*> sResourceHost{nullptr};

} // namespace

ResourceHost::~ResourceHost()
{
    for (auto& [key, entry] : mSharedImages)
        delete entry.mImage;
    // Clears the global pointer only while it still names this host, so destroying a host that was
    // never installed, or was replaced, leaves the installed one in place.
    ResourceHost* self = this;
    sResourceHost.compare_exchange_strong(self, nullptr);
}

ResourceHost* ResourceHost::GetGlobal()
{
    return sResourceHost.load();
}

void ResourceHost::SetGlobal(ResourceHost* host)
{
    sResourceHost.store(host);
}

ResourceHost* ResourceHost::GetGlobalOrBuiltIn()
{
    if (ResourceHost* host = GetGlobal())
        return host;
    // Never destroyed: images it shares may be released during exit.
    static ResourceHost* builtIn = new ResourceHost();
    return builtIn;
}

SharedImageHandle ResourceHost::AcquireSharedImage(const std::string& fileName, const std::string& variant,
                                                   bool* created)
{
    ScopedLock lock(mSharedLock);
    // try_emplace builds an empty entry only for a new key; an existing key, even one whose load
    // failed, is returned as it is and never loaded again.
    auto [it, isNew] = mSharedImages.try_emplace({fileName, variant});
    if (created)
        *created = isNew;
    if (isNew) {
        if (!fileName.empty() && fileName[0] == '!') {
            it->second.mImage = new MemoryImage();
        } else {
            // Decoding runs with mSharedLock held. An override of LoadImageFile may return
            // something other than a MemoryImage; that image is deleted and the entry is left
            // without one.
            Image* loaded = LoadImageFile(fileName, true, &it->second.mRefusal);
            it->second.mImage = dynamic_cast<MemoryImage*>(loaded);
            if (!it->second.mImage)
                delete loaded;
        }
    }
    return SharedImageHandle(&it->second);
}

Image* ResourceHost::LoadImageFile(const std::string& fileName, bool commit, std::string* refusal)
{
    std::unique_ptr<ImageLib::Image> decoded(ImageLib::LoadImageFile(fileName, true, refusal));
    if (!decoded)
        return nullptr;
    auto* image = new MemoryImage();
    image->AssignBits(decoded->mBits, decoded->mWidth, decoded->mHeight, commit);
    image->mFilePath = fileName;
    return image;
}

bool ResourceHost::HasDisplaySurface(MemoryImage*)
{
    return false;
}

void ResourceHost::WantDisplaySurface(MemoryImage*) { }

FontHost* ResourceHost::GetFontHost()
{
    return FontHost::GetGlobal();
}

void ResourceHost::PurgeSharedImages()
{
    ScopedLock lock(mSharedLock);
    for (auto it = mSharedImages.begin(); it != mSharedImages.end();) {
        if (it->second.mRefCount <= 0) {
            delete it->second.mImage;
            it = mSharedImages.erase(it);
        } else {
            ++it;
        }
    }
}

size_t ResourceHost::SharedImageCount()
{
    ScopedLock lock(mSharedLock);
    return mSharedImages.size();
}

} // namespace Kivo
