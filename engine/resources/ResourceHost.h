#pragma once
// What the resource manager needs of the application: shared display images, image decoding
// into display images, the display's 3D state, the sound manager and the font host. The
// application derives from it and installs itself with SetGlobal; the base versions do the
// least on their own (software images in a table of its own, no sound, no 3D), so groups
// load without an application too.
#include "engine/core/CriticalLock.h"
#include "engine/graphics/SharedImageEntry.h"
#include "engine/graphics/SharedImageHandle.h"

#include <map>
#include <string>
#include <utility>

namespace Kivo {

class FontHost;
class Image;
class MemoryImage;
class SoundManager;

class ResourceHost {
public:
    ResourceHost() = default;
    ResourceHost(const ResourceHost&) = delete;
    ResourceHost& operator=(const ResourceHost&) = delete;
    virtual ~ResourceHost();

    // Finds or makes the shared entry of (file name, variant); only a new entry is loaded (a
    // name beginning with '!' gets an empty image). *created tells whether it was new. The
    // handle holds no image when the load failed.
    virtual SharedImageHandle AcquireSharedImage(const std::string& fileName, const std::string& variant,
                                                 bool* created);
    // A new image decoded from the file with its alpha companion, owned by the caller; null
    // when it cannot be decoded, and then *refusal (when given) tells why the picture was
    // refused for what it declares, if it was. (The application's own operations of these
    // names and signatures override these.)
    virtual Image* LoadImageFile(const std::string& fileName, bool commit, std::string* refusal);
    virtual bool Is3DAccelerated() const { return false; }
    // Whether the image already lives on a display surface, and the wish that it should.
    virtual bool HasDisplaySurface(MemoryImage* image);
    virtual void WantDisplaySurface(MemoryImage* image);
    virtual SoundManager* GetSoundManager() { return nullptr; }
    virtual FontHost* GetFontHost();

    // Deletes the shared images nobody references any more.
    void PurgeSharedImages();
    size_t SharedImageCount();

    static ResourceHost* GetGlobal();
    static void SetGlobal(ResourceHost* host);
    // The installed host, else one built-in base host for the whole process.
    static ResourceHost* GetGlobalOrBuiltIn();

private:
    CriticalLock mSharedLock;
    std::map<std::pair<std::string, std::string>, SharedImageEntry> mSharedImages;
};

} // namespace Kivo
