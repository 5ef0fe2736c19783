/*
 * Shared test helpers: FakeHost implements ImageHost by counting the requests it gets and
 * reporting a fixed 32-bit display. ScopedHost installs a FakeHost as the global host and puts the
 * previous one back when it is destroyed, so tests must not keep images that outlive it.
 * MakeImage, Px and Pixels build MemoryImage objects from 32-bit pixel words and read them back in
 * row-major order.
 */
#pragma once
// Small helpers for the software drawing tests.
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "engine/graphics/ImageHost.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/NativeDisplay.h"

namespace Kivo::test {

class FakeHost : public ImageHost {
public:
    // Images now registered with the host; MemoryImageTest checks that copies register and that
    // destruction empties the set.
    std::set<MemoryImage*> images;
    int purgeRequests = 0;
    int textureRemovals = 0;
    bool use3D = false;
    NativeDisplay display = NativeDisplay::Default32();

    void RegisterMemoryImage(MemoryImage* i) override { images.insert(i); }
    // Unregistering also counts a texture removal, so destroying two images adds two to
    // textureRemovals.
    void UnregisterMemoryImage(MemoryImage* i) override
    {
        images.erase(i);
        RemoveImageTextures(i);
    }
    void RemoveImageTextures(MemoryImage*) override { ++textureRemovals; }
    const NativeDisplay* GetNativeDisplay() override { return &display; }
    bool IsDrawingWith3D() override { return use3D; }
    bool CopyTextureBits(MemoryImage*, uint32_t*) override { return false; }
    void RequestSharedImagePurge() override { ++purgeRequests; }
};

// Installs a fake host for the lifetime of a test.
struct ScopedHost {
    FakeHost host;
    ImageHost* previous;
    ScopedHost() : previous(ImageHost::GetGlobal()) { ImageHost::SetGlobal(&host); }
    ~ScopedHost() { ImageHost::SetGlobal(previous); }
};

inline std::unique_ptr<MemoryImage> MakeImage(int w, int h, uint32_t fill, bool commit = true)
{
    auto img = std::make_unique<MemoryImage>(nullptr);
    // size_t arithmetic keeps w * h from overflowing int for large images.
    std::vector<uint32_t> px(size_t(w) * size_t(h), fill);
    img->AssignBits(px.data(), w, h, commit);
    return img;
}

inline std::unique_ptr<MemoryImage> MakeImage(int w, int h, const std::vector<uint32_t>& px, bool commit = true)
{
    auto img = std::make_unique<MemoryImage>(nullptr);
    img->AssignBits(px.data(), w, h, commit);
    return img;
}

inline uint32_t Px(MemoryImage& img, int x, int y)
{
    // Row-major index with no bounds check; callers must keep x below mWidth and y below mHeight.
    return img.GetPixelBits()[size_t(y) * size_t(img.mWidth) + size_t(x)];
}

inline std::vector<uint32_t> Pixels(MemoryImage& img)
{
    uint32_t* b = img.GetPixelBits();
    // Copies exactly mWidth * mHeight words, so a guard word stored after the last pixel is left
    // out.
    return std::vector<uint32_t>(b, b + size_t(img.mWidth) * size_t(img.mHeight));
}

} // namespace Kivo::test
