#pragma once
// The application object as the display driver and the images see it: its display settings, its
// demo and registry services, and the image services (the display format for native caches, the
// 3D flag and the texture hooks) answered from the driver.
#include "engine/display/DisplayHost.h"
#include "engine/graphics/ImageHost.h"

#include <memory>
#include <set>

namespace Kivo {

class DDInterface;
class KivoAppBase;

class AppDisplayHost : public DisplayHost, public ImageHost {
public:
    AppDisplayHost(KivoAppBase* app, DDInterface* driver);
    ~AppDisplayHost() override;

    DisplayOptions GetDisplayOptions() override;
    void SetScreenBounds(const TRect<int>& bounds) override;
    void SetVSyncBroken() override;
    bool IsMinimized() override;
    bool IsPlayingDemo() override;
    void SyncStringWithDemo(std::string& text) override;
    void SyncBoolWithDemo(bool& value) override;
    void On3DTestResult() override;
    plat::RegistryStore* GetRegistry() override;
    bool WriteRegistryText(const std::string& name, const std::string& text) override;

    void RegisterMemoryImage(MemoryImage* image) override;
    void UnregisterMemoryImage(MemoryImage* image) override;
    void RemoveImageTextures(MemoryImage* image) override;
    const NativeDisplay* GetNativeDisplay() override;
    bool IsDrawingWith3D() override;
    bool CopyTextureBits(MemoryImage* image, uint32_t* bits) override;
    void RequestSharedImagePurge() override;

private:
    KivoAppBase* mApp;
    DDInterface* mDriver;
    std::unique_ptr<plat::RegistryStore> mRegistry;
    ImageHost* mPreviousHost;
};

} // namespace Kivo
