#pragma once
// Draws into the display's draw surface with the 3D device when the driver runs in 3D mode:
// fills, lines and polygons become untextured primitives, image blits become textured quads or
// triangles over the images' texture records. One scene is open per frame; every failing call is
// recorded in a process-wide text and in the registry value "Test3D\RuntimeError".
#include "engine/graphics/Color.h"
#include "engine/graphics/Matrix3x3.h"
#include "engine/graphics/TRect.h"
#include "platform/dx/DxResult.h"
#include "platform/raster3d/D3DForward.h"
#include "platform/raster3d/D3DTypes.h"
#include "platform/surface/PixelFormat.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Kivo {

class DDInterface;
class DisplayHost;
class Image;
class MemoryImage;
struct PolygonPoint;
struct TexturedVertex;

extern int32_t gMinTextureWidth, gMinTextureHeight;
extern int32_t gMaxTextureWidth, gMaxTextureHeight;
extern int32_t gMaxTextureAspectRatio;
extern uint32_t gTextureFormats;
extern bool gLinearFiltering;
extern bool gRenderTargetFailed;

// The recognition rule of offered texture formats: the format code, or 0.
uint32_t TextureFormatCode(const plat::PixelFormat& pf);

class D3DInterface {
public:
    explicit D3DInterface(DDInterface* driver);
    virtual ~D3DInterface();
    D3DInterface(const D3DInterface&) = delete;
    D3DInterface& operator=(const D3DInterface&) = delete;

    bool Init(DDInterface* driver);
    void ReleaseAll();
    bool BeginFrame();
    void FinishScene();
    void SetBlendMode(int mode, const Color& color, Image* image);
    void SetFilter(bool linear);
    bool CheckResult(plat::HRESULT hr, const char* label);
    // The last failing call since Init: its label, ": " and the error name; empty when none.
    static std::string& ErrorText();

    bool EnsureTextures(MemoryImage* image);
    void RemoveImageTextures(MemoryImage* image);
    bool CopyTexturesToBits(MemoryImage* image, uint32_t* bits);

    void Blt(Image* src, float x, float y, const Rect& srcRect, const Color& color, int mode, bool smooth);
    void BltClipped(Image* src, float x, float y, const Rect& srcRect, const Rect* clip, const Color& color, int mode);
    void BltMirrored(Image* src, float x, float y, const Rect& srcRect, const Color& color, int mode, bool smooth);
    void BltStretched(Image* src, const Rect& destRect, const Rect& srcRect, const Rect* clip, const Color& color,
                      int mode, bool quick, bool mirrored);
    void BltRotated(Image* src, float x, float y, const Rect* clip, const Color& color, int mode, double angle,
                    float centerX, float centerY, const Rect& srcRect);
    void BltMatrix(Image* src, const Rect* clip, const Color& color, int mode, const Rect& srcRect,
                   const Matrix3x3& matrix, bool smooth, float x, float y, bool centred);
    void BltTriangles(const TexturedVertex* vertices, int triangleCount, const Color& color, int mode, Image* src,
                      float offsetX, float offsetY, bool smooth);
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int mode);
    void FillRect(const Rect& rect, const Color& color, int mode);
    void FillPolygon(const PolygonPoint* points, int count, const Rect* clip, const Color& color, int mode, int offsetX,
                     int offsetY);

    // Used by the texture cache.
    plat::Surface* CreatePieceSurface(plat::DirectDraw* dd, int width, int height, uint32_t format);
    plat::Device3D* Device() const { return mDevice; }
    DisplayHost* App() const;

    plat::Window* mHWnd = nullptr;
    int32_t mWidth = 640, mHeight = 480;
    plat::DirectDraw* mDD7 = nullptr;
    plat::Surface* mDrawSurface7 = nullptr;
    plat::Direct3D* mD3D = nullptr;
    plat::Device3D* mDevice = nullptr;
    plat::Viewport mViewport;
    bool mSceneOpen = false;
    std::set<MemoryImage*> mTexturedImages;

private:
    using VertexList = std::vector<plat::TLVertex>;
    void ClipAndDraw(const Rect& clip, VertexList& polygon);
    static void ClipTexture(VertexList& polygon);
    // The start of a textured draw: the source as a software image with its textures ready, the
    // frame begun and blending and filtering set; null when there is nothing to draw.
    MemoryImage* BeginTextured(Image* src, bool drawable, const Color& color, int mode, bool smooth);
    DDInterface* mDriver = nullptr;
};

} // namespace Kivo
