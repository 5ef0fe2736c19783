/*
 * Gives the base image its cel-grid arithmetic, deep copying of cel animation, and default drawing
 * operations. Most defaults do nothing, and FillPolygon reports false, so a derived image
 * overrides only what it supports. DrawRect and FillSpans break their shapes into FillRect calls,
 * so they reach pixels only through a derived FillRect.
 */
#include "engine/graphics/Image.h"

namespace Kivo {

Image::Image(const Image& other)
    : mWidth(other.mWidth), mHeight(other.mHeight), mNumRows(other.mNumRows), mNumCols(other.mNumCols),
      mAnimInfo(other.mAnimInfo ? std::make_unique<CelAnimation>(*other.mAnimInfo) : nullptr)
{
}

Image::~Image() = default;

// Cels are numbered row by row. Example: a 128 x 64 image with 4 columns and 2 rows has 32 x 32
// cels, so cel 5 is column 1, row 1, giving Rect(32, 32, 32, 32). A column count of zero or less
// counts as one column.
Rect Image::GetCelRect(int cel) const
{
    int cw = GetCelWidth(), ch = GetCelHeight();
    int cols = mNumCols > 0 ? mNumCols : 1;
    return Rect(cw * (cel % cols), ch * (cel / cols), cw, ch);
}

int Image::GetAnimationCel(int timeMs) const
{
    // An image without animation always shows cel 0.
    return mAnimInfo ? mAnimInfo->GetCelAt(timeMs) : 0;
}

void Image::CopyCelLayoutFrom(const Image& other)
{
    mNumRows = other.mNumRows;
    mNumCols = other.mNumCols;
    // The animation is copied rather than shared, so each image owns and frees its own.
    mAnimInfo = other.mAnimInfo ? std::make_unique<CelAnimation>(*other.mAnimInfo) : nullptr;
}

bool Image::FillPolygon(const PolygonPoint*, int, const Rect*, const Color&, int, int, int)
{
    return false;
}
void Image::FillRect(const Rect&, const Color&, int) { }

// The outline covers width + 1 by height + 1 pixels. Example: Rect(10, 10, 4, 3) gives rows y 10
// and y 13 spanning x 10..14, and side columns x 10 and x 14 covering y 11..12. Corners come only
// from the two rows.
void Image::DrawRect(const Rect& r, const Color& color, int drawMode)
{
    FillRect(Rect(r.mX, r.mY, r.mWidth + 1, 1), color, drawMode);
    FillRect(Rect(r.mX, r.mY + r.mHeight, r.mWidth + 1, 1), color, drawMode);
    FillRect(Rect(r.mX, r.mY + 1, 1, r.mHeight - 1), color, drawMode);
    FillRect(Rect(r.mX + r.mWidth, r.mY + 1, 1, r.mHeight - 1), color, drawMode);
}

void Image::ClearRect(const Rect&) { }
void Image::DrawLine(double, double, double, double, const Color&, int) { }
void Image::DrawAntialiasedLine(double, double, double, double, const Color&, int) { }

void Image::FillSpans(const PixelSpan* spans, int count, const Color& color, int drawMode)
{
    // Each span becomes a one-pixel-high FillRect.
    for (int i = 0; i < count; ++i)
        FillRect(Rect(spans[i].mX, spans[i].mY, spans[i].mWidth, 1), color, drawMode);
}

void Image::FillSpansWithCoverage(const PixelSpan*, int, const Color&, int, const uint8_t*, int, int, int, int) { }
void Image::BlitImage(Image*, int, int, const Rect&, const Color&, int) { }
void Image::BlitImageSubpixel(Image*, float, float, const Rect&, const Rect&, const Color&, int) { }
void Image::BlitImageRotated(Image*, float, float, const Rect&, const Rect&, const Color&, int, double, float, float) {
}
void Image::BlitImageStretched(Image*, const Rect&, const Rect&, const Rect&, const Color&, int, bool) { }
void Image::BlitImageWithMatrix(Image*, float, float, const Matrix3x3&, const Rect&, const Color&, int, const Rect&,
                                bool)
{
}
void Image::BlitTexturedTriangles(Image*, const TexturedVertex*, int, const Rect&, const Color&, int, float, float,
                                  bool)
{
}
void Image::BlitImageMirrored(Image*, int, int, const Rect&, const Color&, int) { }
void Image::BlitImageStretchedMirrored(Image*, const Rect&, const Rect&, const Rect&, const Color&, int, bool) { }

} // namespace Kivo
