#pragma once
// The engine's software picture: 0xAARRGGBB pixels in main memory (each array followed by one
// guard word), an optional 256-colour palette form, and caches derived from the pixels for the
// display's blitters. Draws into itself in software.
#include <cstdint>

#include "engine/graphics/Image.h"
#include "engine/graphics/NativeDisplay.h"

namespace Kivo {

class Graphics;
class ImageHost;
struct TextureData; // owned by the Direct3D path

class MemoryImage : public Image {
public:
    static constexpr uint32_t kGuardWord = 0x4BEEFADE;
    enum TextureHint : uint32_t { HintMinSubdivide = 1, HintA4R4G4B4 = 4, HintA8R8G8B8 = 8 };
    // Destination pixel formats of the triangle set-up.
    enum PixelFormat : int { Format8888 = 0x8888, Format888 = 0x888, Format565 = 0x565, Format555 = 0x555 };

    uint32_t* mBits = nullptr;
    int32_t mBitsChangedCount = 0;
    TextureData* mD3DData = nullptr;
    uint32_t mD3DFlags = 0;
    uint32_t* mColorTable = nullptr;  // palette form: 256 colours
    uint8_t* mColorIndices = nullptr; // palette form: one index per pixel
    bool mForcedMode = false;
    bool mHasTrans = false;
    bool mHasAlpha = false;
    bool mIsVolatile = false;
    bool mPurgeBits = false; // release the software pixels once a display copy exists
    bool mWantPal = false;   // convert to the palette form when storage flags are applied
    uint32_t* mNativeAlphaData = nullptr;
    uint8_t* mRLAlphaData = nullptr;
    uint8_t* mRLAdditiveData = nullptr;
    bool mBitsChanged = false;
    ImageHost* mHost = nullptr;

    MemoryImage();
    explicit MemoryImage(ImageHost* host);
    MemoryImage(const MemoryImage& other);
    MemoryImage& operator=(const MemoryImage&) = delete;
    ~MemoryImage() override;

    Graphics* CreateGraphics();

    // Drawing (software).
    void FillRect(const Rect& rect, const Color& color, int drawMode) override;
    void ClearRect(const Rect& rect) override;
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode) override;
    void DrawAntialiasedLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode) override;
    void FillSpansWithCoverage(const PixelSpan* spans, int count, const Color& color, int drawMode,
                               const uint8_t* coverage, int originX, int originY, int pitch, int extra) override;
    void BlitImage(Image* src, int x, int y, const Rect& srcRect, const Color& color, int drawMode) override;
    void BlitImageSubpixel(Image* src, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                           int drawMode) override;
    void BlitImageRotated(Image* src, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                          int drawMode, double angle, float centerX, float centerY) override;
    void BlitImageStretched(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip, const Color& color,
                            int drawMode, bool quick) override;
    void BlitImageWithMatrix(Image* src, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                             const Color& color, int drawMode, const Rect& srcRect, bool smooth) override;
    void BlitTexturedTriangles(Image* src, const TexturedVertex* vertices, int triangleCount, const Rect& clip,
                               const Color& color, int drawMode, float offsetX, float offsetY, bool smooth) override;

    // Storage and caches.
    virtual uint32_t* GetNativeAlphaBits(const NativeDisplay* display);
    virtual uint8_t* GetRLAlphaRuns();
    virtual uint8_t* GetRLAdditiveRuns(const NativeDisplay* display);
    virtual void ReleaseSoftwareBits();
    virtual void FreeSoftwareCaches();
    virtual void FreeTextureData();
    virtual void FreeAllCaches();
    virtual void ApplyStorageFlags();
    virtual void MarkBitsChanged();
    virtual void UpdateAlphaFlags();
    virtual void FreeNativeCaches();
    virtual void ClearBits();
    virtual void AssignBits(const uint32_t* bits, int width, int height, bool commit);
    virtual void ResetToSize(int width, int height);
    virtual uint32_t* GetPixelBits();
    virtual void ForceTransAlphaFlags(bool hasTrans, bool hasAlpha);
    virtual void SetVolatileFlag(bool isVolatile);
    virtual bool MakePalletized();

    // Set-up shared with the surface image.
    static bool ComputeStretchSource(const Rect& srcRect, const Rect& clip, const Rect& destRect, DRect& fracSrc,
                                     Rect& clippedDest);
    static bool ComputeRotatedBounds(float x, float y, const Rect& srcRect, const Rect& clip, double angle,
                                     DRect& bounds, float centerX, float centerY);
    void BlitMatrixToBits(Image* src, float x, float y, const Matrix3x3& matrix, const Rect& clip, const Color& color,
                          int drawMode, const Rect& srcRect, void* bits, int pitch, int format, bool smooth);
    void BlitTrianglesToBits(Image* src, const TexturedVertex* vertices, int triangleCount, const Rect& clip,
                             const Color& color, int drawMode, void* bits, int pitch, int format, float offsetX,
                             float offsetY, bool smooth);

    // The display format in effect: the host's, else 32-bit XRGB.
    const NativeDisplay& DisplayFormat() const;
    bool HasPaletteForm() const { return mColorTable != nullptr && mColorIndices != nullptr; }

protected:
    void FreePalette();
    void FreeCaches();
    // Fills out (width * height words) from the palette form, native cache, texture or zeros.
    void RebuildPixels(uint32_t* out);
    void BlitNormal(MemoryImage* src, int x, int y, const Rect& srcRect, const Color& tint);
    void BlitAdditive(MemoryImage* src, int x, int y, const Rect& srcRect, const Color& tint);
    void StretchQuick(MemoryImage* src, const DRect& f, const Rect& c);
    void StretchSmooth(MemoryImage* src, const DRect& f, const Rect& c);
    void DrawStrip(Image* src, const TexturedVertex* vertices, int count, bool vertexColors, const Rect& clip,
                   const Color& color, void* bits, int pitch, int format, bool smooth);
};

// Palette of the distinct colours in order of first appearance; false at the 257th colour.
bool BuildExactPalette(const uint32_t* pixels, int width, int height, uint8_t* indices, uint32_t* palette);

} // namespace Kivo
