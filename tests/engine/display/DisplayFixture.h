/*
 * Provides the fixture for the display tests. FakeDisplayHost answers the driver's and the images'
 * host calls from plain public fields, and counts or records what the driver tells it. DisplayRig
 * ties a faked display configuration, that host and one DDInterface together for the life of a
 * test. It also installs the host as the global image host, so images made in a test reach the
 * driver through it. Paint fills an image from a function of the pixel position.
 */
#pragma once
// A display driver over a faked display configuration, with the least application around it:
// the display settings, a registry in a scratch folder and the image services images need.
#include "common/TempDir.h"
#include "engine/display/D3DInterface.h"
#include "engine/display/DDImage.h"
#include "engine/display/DDInterface.h"
#include "engine/display/DisplayHost.h"
#include "engine/graphics/ImageHost.h"
#include "platform/raster3d/Direct3D.h"
#include "platform/registry/RegistryStore.h"
#include "platform/surface/DirectDraw.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace qvtest {

class FakeDisplayHost : public Kivo::DisplayHost, public Kivo::ImageHost {
public:
    // Registry values go to a store inside a fresh temporary folder, under a fixed application
    // key.
    FakeDisplayHost() : registry(dir.Path()) { options.mRegistryKey = "Tolmerry Interactive\\Qvt"; }

    Kivo::DisplayOptions GetDisplayOptions() override { return options; }
    void SetScreenBounds(const Kivo::TRect<int>& r) override { screenBounds = r; }
    void SetVSyncBroken() override { vsyncBroken = true; }
    bool IsMinimized() override { return minimized; }
    bool IsPlayingDemo() override { return playingDemo; }
    // While a demo plays, each call hands out the next queued string in order; otherwise the
    // string is left unchanged.
    void SyncStringWithDemo(std::string& s) override
    {
        if (playingDemo && !demoStrings.empty()) {
            s = demoStrings.front();
            demoStrings.erase(demoStrings.begin());
        }
    }
    void On3DTestResult() override { ++testResults; }
    plat::RegistryStore* GetRegistry() override { return &registry; }
    bool WriteRegistryText(const std::string& name, const std::string& text) override
    {
        // A name with backslashes splits at the last one: Video\Mode writes value Mode under
        // SOFTWARE\<key>\Video. The stored size counts the terminating null.
        std::string key = "SOFTWARE\\" + options.mRegistryKey, value = name;
        size_t slash = name.rfind('\\');
        if (slash != std::string::npos) {
            key += "\\" + name.substr(0, slash);
            value = name.substr(slash + 1);
        }
        return registry.WriteValue(plat::HKEY_CURRENT_USER, key, value, plat::REG_SZ, text.c_str(),
                                   uint32_t(text.size() + 1));
    }

    void RegisterMemoryImage(Kivo::MemoryImage* image) override { images.insert(image); }
    void UnregisterMemoryImage(Kivo::MemoryImage* image) override
    {
        // Dropping an image also drops any textures the driver holds for it.
        images.erase(image);
        if (driver)
            driver->RemoveImageTextures(image);
    }
    void RemoveImageTextures(Kivo::MemoryImage* image) override
    {
        if (driver)
            driver->RemoveImageTextures(image);
    }
    // Only a driver with a non-zero pixel depth counts as a native display; the tests see that
    // depth set after a successful Init.
    const Kivo::NativeDisplay* GetNativeDisplay() override { return driver && driver->mRGBBits ? driver : nullptr; }
    bool IsDrawingWith3D() override { return driver && driver->mIs3D; }
    bool CopyTextureBits(Kivo::MemoryImage* image, uint32_t* bits) override
    {
        return driver && driver->mD3DInterface->CopyTexturesToBits(image, bits);
    }
    void RequestSharedImagePurge() override { }

    TempDir dir;
    plat::RegistryStore registry;
    Kivo::DisplayOptions options;
    Kivo::TRect<int> screenBounds;
    bool vsyncBroken = false, minimized = false, playingDemo = false;
    std::vector<std::string> demoStrings;
    int testResults = 0;
    std::set<Kivo::MemoryImage*> images;
    // Set by DisplayRig. While it is null, each forwarding call above does nothing or answers
    // false.
    Kivo::DDInterface* driver = nullptr;
};

// Installs a display configuration for one test and restores the default afterwards.
struct DisplayConfigScope {
    explicit DisplayConfigScope(const plat::DisplayConfig& cfg) { plat::CurrentDisplayConfig() = cfg; }
    ~DisplayConfigScope() { plat::CurrentDisplayConfig() = plat::DisplayConfig{}; }
};

struct DisplayRig {
    // The configuration scope is the first member, so the faked configuration is installed before
    // the driver is made and restored only after everything else is gone.
    explicit DisplayRig(const plat::DisplayConfig& cfg = plat::DisplayConfig{}) : scope(cfg)
    {
        driver = std::make_unique<Kivo::DDInterface>(&host);
        host.driver = driver.get();
        Kivo::ImageHost::SetGlobal(&host);
    }
    ~DisplayRig()
    {
        // The driver goes first, while the host it points at still exists; the global is then
        // cleared so no later image reaches this host.
        driver.reset();
        Kivo::ImageHost::SetGlobal(nullptr);
    }
    // Windowed unless told otherwise, and the window handle passed is null.
    int Init(bool windowed = true) { return driver->Init(nullptr, windowed); }

    DisplayConfigScope scope;
    FakeDisplayHost host;
    std::unique_ptr<Kivo::DDInterface> driver;
};

// Gives the image width × height pixels from f(x, y) and rescans its alpha flags.
template <class Image, class F> void Paint(Image& img, int w, int h, F f)
{
    // Row-major with stride w: pixel (x, y) lands at index y × w + x.
    img.ResetToSize(w, h);
    uint32_t* bits = img.GetPixelBits();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bits[y * w + x] = f(x, y);
    img.MarkBitsChanged();
    img.UpdateAlphaFlags();
}

} // namespace qvtest
