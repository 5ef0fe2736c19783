#pragma once
// Drawing context: translation, scale, clip, colour, font and mode, applied to each request
// before it is handed to one drawing operation of the destination image. Also lays out tagged
// and word-wrapped text through the current font.
#include <list>
#include <string>
#include <utility>

#include "engine/core/Saturate.h"
#include "engine/graphics/GraphicsState.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageTransform.h"

namespace Kivo {

class Graphics : public GraphicsState {
public:
    enum DrawModeValue { DRAWMODE_NORMAL = 0, DRAWMODE_ADDITIVE = 1 };

    explicit Graphics(Image* dest = nullptr);
    Graphics(const Graphics& other);
    Graphics& operator=(const Graphics&) = delete;
    virtual ~Graphics();

    // The 0 x 0 image that contexts without a destination draw into (nothing is drawn).
    static Image* SharedEmptyImage();

    Graphics* Clone() const { return new Graphics(*this); }
    void SaveState();
    void RestoreState();
    size_t SavedStateCount() const { return mStateStack.size(); }

    void SetFont(Font* font) { mFont = font; }
    Font* GetFont() const { return mFont; }
    void SetColor(const Color& color) { mColor = color; }
    const Color& GetColor() const { return mColor; }
    void SetDrawMode(int mode) { mDrawMode = mode; }
    int GetDrawMode() const { return mDrawMode; }
    void SetTintImages(bool on) { mColorizeImages = on; }
    bool GetTintImages() const { return mColorizeImages; }
    void SetQuickStretch(bool on) { mFastStretch = on; }
    void SetSmoothSampling(bool on) { mLinearBlend = on; }

    void Translate(int dx, int dy)
    {
        mTransX += float(dx);
        mTransY += float(dy);
    }
    void Translate(float dx, float dy)
    {
        mTransX += dx;
        mTransY += dy;
    }
    void ClipToRect(int x, int y, int w, int h);
    void ClipToRect(const Rect& r) { ClipToRect(r.mX, r.mY, r.mWidth, r.mHeight); }

    void FillRect(int x, int y, int w, int h);
    void FillRect(const Rect& r) { FillRect(r.mX, r.mY, r.mWidth, r.mHeight); }
    void DrawRect(int x, int y, int w, int h);
    void DrawRect(const Rect& r) { DrawRect(r.mX, r.mY, r.mWidth, r.mHeight); }
    void DrawLine(int x1, int y1, int x2, int y2);
    bool ClipLine(double& x1, double& y1, double& x2, double& y2) const;

    void DrawImage(Image* image, int x, int y);
    void DrawImage(Image* image, int x, int y, const Rect& src);
    void DrawImage(Image* image, int x, int y, int w, int h);
    void DrawImage(Image* image, const Rect& dest, const Rect& src);
    void DrawImageMirrored(Image* image, int x, int y, const Rect& src, bool mirror = true);
    void DrawImageMirrored(Image* image, const Rect& dest, const Rect& src, bool mirror = true);
    void DrawImageSubpixel(Image* image, float x, float y, const Rect& src);
    void DrawImageSubpixel(Image* image, float x, float y);
    void DrawImageRotated(Image* image, float x, float y, double angle, float centerX, float centerY, const Rect* src);
    void DrawImageRotated(Image* image, int x, int y, double angle, const Rect* src = nullptr);
    void DrawImageRotated(Image* image, float x, float y, double angle, const Rect* src = nullptr);
    void DrawImageRotated(Image* image, int x, int y, double angle, int centerX, int centerY, const Rect* src);
    void DrawImageWithMatrix(Image* image, const Matrix3x3& matrix, const Rect& src, float x, float y);
    void DrawImageWithTransform(Image* image, ImageTransform& transform, const Rect& src, float x, float y,
                                bool subpixel = false);
    void DrawTiledBox(const Rect& src, const Rect& dest, Image* image);
    void DrawTiledBox(const Rect& dest, Image* image);

    void DrawText(const std::string& text, int x, int y);
    int StringWidth(const std::string& text);
    int DrawTaggedText(const std::string& text, int x, int y, int width, int justification, bool draw = true,
                       int first = 0, int length = -1, int startColor = -1);
    int DrawTaggedTextPart(int length, int first, const std::string& text, int x, int y, int width, int justification,
                           bool draw, int startColor, int limit);
    int DrawWrappedText(const Rect& rect, const std::string& text, int lineSpacing = -1, int justification = -1,
                        int* widest = nullptr, int limit = -1, int* lineOffset = nullptr);
    int MeasureWrappedTextHeight(int width, const std::string& text, int lineSpacing, int* widest);

    // Where a point drawn at x or y lands on the destination (the translation applied, no scale).
    // Positions come from widgets, pictures and particles: saturated, never undefined.
    int TX(float x) const { return PixelOf(x + mTransX); }
    int TY(float y) const { return PixelOf(y + mTransY); }

private:
    const Color& Tint() const { return mColorizeImages ? mColor : Color::White; }
    // The range [first, end) of the count tiles drawn step pixels apart from start (before the
    // translation) that can reach the pixels [lo, hi); every tile when drawing is scaled.
    static std::pair<int, int> TilesReaching(int start, int step, int count, float trans, int lo, int hi, float scale);

    std::list<GraphicsState> mStateStack;
};

} // namespace Kivo
