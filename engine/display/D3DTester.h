#pragma once
// Decides once per run whether the 3D device takes over the drawing: identifies the adapter,
// checks its video memory, judges it by driver date and two optional card lists, and draws five
// blend tests on a private render target whose pixels it reads back. The verdict (a failure
// reason and a warning) is cached in the registry per adapter and threshold pair and passed
// through demo files.
#include "engine/display/D3DTestImage.h"
#include "platform/dx/DxResult.h"
#include "platform/raster3d/D3DForward.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace Kivo {

class DisplayHost;

class D3DTester {
public:
    class TestException : public std::runtime_error {
    public:
        explicit TestException(const std::string& text) : std::runtime_error(text) { }
    };

    explicit D3DTester(DisplayHost* app);
    virtual ~D3DTester();
    D3DTester(const D3DTester&) = delete;
    D3DTester& operator=(const D3DTester&) = delete;

    void SetVidMemoryLimits(uint32_t minimumMB, uint32_t recommendedMB);
    void Run(plat::Window* window, plat::DirectDraw* dd7);
    bool DoTest(plat::Window* window, plat::DirectDraw* dd7);
    bool RunBlendTests();
    bool TestAlphaBlend();
    bool TestAdditiveBlend();
    bool TestAlphaAddBlend();
    bool TestAlphaModulatedBlend();
    bool TestClipping();
    bool LoadCache();
    void SaveCache();
    bool IsSupportedCard(const std::string& description);
    static bool ListContains(std::FILE* file, const std::string& description);
    bool ProbeD3D8(uint8_t* guid, std::string& driver, std::string& description);
    void CopyPrimary();
    bool SetFailure(const std::string& text);
    bool SetWarning(const std::string& text);
    void CheckResult(plat::HRESULT hr, const char* label);
    void Cleanup();
    void DrawTo(const D3DTestImage& image, plat::Device3D* device, plat::Surface* texture, int x, int y,
                uint32_t color);
    void DrawTile(const D3DTestImage& image, plat::Device3D* device, plat::Surface* texture, int x, int y, int tileX,
                  int tileY, int tileWidth, int tileHeight, uint32_t color);
    void UploadTile(const D3DTestImage& image, plat::Surface* texture, int tileX, int tileY, int tileWidth,
                    int tileHeight);
    // The registry key of the cache, below HKEY_CURRENT_USER.
    std::string CacheKeyPath() const;

    plat::DirectDraw* mDD7 = nullptr;
    plat::Surface* mTestSurface = nullptr;
    plat::Surface* mTexture1 = nullptr;
    plat::Surface* mTexture2 = nullptr;
    plat::Direct3D* mD3D = nullptr;
    plat::Device3D* mDevice = nullptr;
    bool mRegKeyOpen = false;
    uint8_t mDisplayGUID[16] = {};
    std::string mDriver;
    std::string mDescription;
    D3DTestImage mTestImage;
    std::string mFailureReason;
    std::string mWarning;
    uint32_t mMinVidMemory = 0, mRecVidMemory = 0;
    bool mSaveWanted = false;
    bool mIsNewResult = false;
    int32_t mDriverYear = 0;

private:
    // One blend test: states, drawings and the check of the read-back.
    struct Drawing {
        uint32_t fill, colour;
        bool stripes;
        int x, y;
    };
    bool BlendTest(uint32_t srcBlend, const char* srcLabel, uint32_t destBlend, const char* destLabel,
                   bool modulateAlpha, const Drawing* drawings, int count, bool stripes, uint32_t expected,
                   const char* failure, const char* warning);
    DisplayHost* mApp;
};

// The textures of the drawing tests are A8R8G8B8 (else A4R4G4B4).
extern bool gTestUsesA8R8G8B8;

} // namespace Kivo
