/*
 * Keeps the size, the cel grid and an optional cel animation common to all images, and derives cel
 * geometry from them with non-virtual helpers. The virtual operations take destination coordinates
 * that are already translated, plus a colour and a draw mode. Several of them also take a clip
 * rectangle that the image must respect. Copying duplicates the size, grid and animation, while
 * assignment is deleted.
 */
#pragma once
// Base of every picture the engine draws into or from. The drawing context clips and translates,
// then calls exactly one of the virtual drawing operations below; derived images do the pixel work.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/graphics/CelAnimation.h"
#include "engine/graphics/Color.h"
#include "engine/graphics/Matrix3x3.h"
#include "engine/graphics/PixelSpan.h"
#include "engine/graphics/PolygonPoint.h"
#include "engine/graphics/TRect.h"
#include "engine/graphics/TexturedVertex.h"

namespace Kivo {

class Image {
public:
    bool mUsedAsSource = false;
    std::string mFilePath;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    // Rows and columns of the cel grid. The cel getters treat a count of zero or less as one cel
    // spanning the whole image.
    int32_t mNumRows = 1;
    int32_t mNumCols = 1;
    // Owned; the copy constructor and CopyCelLayoutFrom make their own copy instead of sharing it.
    std::unique_ptr<CelAnimation> mAnimInfo;

    Image() = default;
    Image(const Image& other);
    Image& operator=(const Image&) = delete;
    virtual ~Image();

    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    // Integer division drops any remainder. Example: 100 pixels wide with 3 columns gives cels 33
    // wide, leaving one column of pixels outside every cel.
    int GetCelWidth() const { return mNumCols > 0 ? mWidth / mNumCols : mWidth; }
    int GetCelHeight() const { return mNumRows > 0 ? mHeight / mNumRows : mHeight; }
    Rect GetCelRect(int cel) const;
    int GetAnimationCel(int timeMs) const;
    // Copies rows, columns and animation only; the size and pixels stay as they are.
    void CopyCelLayoutFrom(const Image& other);

    // The result tells the caller whether the polygon was handled. The base version always returns
    // false.
    virtual bool FillPolygon(const PolygonPoint* points, int count, const Rect* clip, const Color& color, int drawMode,
                             int offsetX, int offsetY);
    virtual void FillRect(const Rect& rect, const Color& color, int drawMode);
    // The base version builds the outline from four FillRect calls, so an image that only
    // overrides FillRect still gets outlines.
    virtual void DrawRect(const Rect& rect, const Color& color, int drawMode);
    virtual void ClearRect(const Rect& rect);
    virtual void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode);
    virtual void DrawAntialiasedLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode);
    // The base version issues one single-row FillRect per span.
    virtual void FillSpans(const PixelSpan* spans, int count, const Color& color, int drawMode);
    // The base version ignores the coverage data and draws nothing.
    virtual void FillSpansWithCoverage(const PixelSpan* spans, int count, const Color& color, int drawMode,
                                       const uint8_t* coverage, int originX, int originY, int pitch, int extra);
    virtual void BlitImage(Image* src, int x, int y, const Rect& srcRect, const Color& color, int drawMode);
    virtual void BlitImageSubpixel(Image* src, float x, float y, const Rect& srcRect, const Rect& clip,
                                   const Color& color, int drawMode);
    virtual void BlitImageRotated(Image* src, float x, float y, const Rect& srcRect, const Rect& clip,
                                  const Color& color, int drawMode, double angle, float centerX, float centerY);
    // When quick is set, the draw samples the nearest pixel instead of filtering. The drawing
    // context passes its fast-stretch flag here.
    virtual void BlitImageStretched(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                    const Color& color, int drawMode, bool quick);
    // When smooth is set, the draw asks for filtered sampling.
    virtual void BlitImageWithMatrix(Image* src, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                                     const Color& color, int drawMode, const Rect& srcRect, bool smooth);
    virtual void BlitTexturedTriangles(Image* src, const TexturedVertex* vertices, int triangleCount, const Rect& clip,
                                       const Color& color, int drawMode, float offsetX, float offsetY, bool smooth);
    virtual void BlitImageMirrored(Image* src, int x, int y, const Rect& srcRect, const Color& color, int drawMode);
    virtual void BlitImageStretchedMirrored(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                            const Color& color, int drawMode, bool quick);

    // Whether this image is the display's draw surface while the Direct3D path draws it; the
    // drawing context asks it to choose sub-pixel matrix draws.
    virtual bool IsDrawnBy3D() const { return false; }
};

} // namespace Kivo
