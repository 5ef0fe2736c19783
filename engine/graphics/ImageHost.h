#pragma once
// What software images need of the application: the registry of live images, the display
// format, the Direct3D texture hooks and the shared-image purge request. The application object
// implements it and installs itself with SetGlobal; without a host images stand alone and use
// a 32-bit display format.
#include <cstdint>

namespace Kivo {

class MemoryImage;
class NativeDisplay;

class ImageHost {
public:
    virtual ~ImageHost() = default;

    virtual void RegisterMemoryImage(MemoryImage* image) = 0;
    // Also drops the image's textures.
    virtual void UnregisterMemoryImage(MemoryImage* image) = 0;
    virtual void RemoveImageTextures(MemoryImage* image) = 0;
    // The display's pixel format, or null before the display is set up.
    virtual const NativeDisplay* GetNativeDisplay() = 0;
    // Whether the Direct3D path draws the display.
    virtual bool IsDrawingWith3D() = 0;
    // Copies the image's texture back into bits (width * height words); false when it cannot.
    virtual bool CopyTextureBits(MemoryImage* image, uint32_t* bits) = 0;
    // A shared image lost its last reference: purge unreferenced shared images at the next update.
    virtual void RequestSharedImagePurge() = 0;

    static ImageHost* GetGlobal();
    static void SetGlobal(ImageHost* host);
};

} // namespace Kivo
