/*
 * Draws onto a destination Image through the GraphicsState it inherits: each call offsets
 * coordinates by the translation (via TX/TY or mTransX/mTransY), clips against mClipRect and
 * passes the result to the Image's fill, line and blit methods with Tint() and the draw mode.
 * State is pushed and popped, or copied into a temporary Graphics for a narrower clip, as the
 * tiled box does. Text goes to the current font; the tagged and wrapped forms parse caret colour
 * tags and lay out lines, and height measurement reruns the wrapped layout on a shared empty
 * image.
 */
#include "engine/graphics/Graphics.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Numbers.h"
#include "engine/graphics/Font.h"

namespace Kivo {

// One function-local empty Image serves as the target when none is given and for measuring, so no
// method needs a null check on mDestImage.
Image* Graphics::SharedEmptyImage()
{
    static Image empty;
    return &empty;
}

Graphics::Graphics(Image* dest)
{
    mDestImage = dest ? dest : SharedEmptyImage();
    mClipRect = Rect(0, 0, mDestImage->GetWidth(), mDestImage->GetHeight());
    mIs3D = mDestImage->IsDrawnBy3D();
}

// Only the GraphicsState base is copied; members Graphics declares itself are default-initialised
// in the copy.
Graphics::Graphics(const Graphics& other) : GraphicsState(other) { }

Graphics::~Graphics() = default;

void Graphics::SaveState()
{
    // Pushes a copy of the state part only; each RestoreState pops one, and a restore with nothing
    // saved is ignored.
    mStateStack.push_back(static_cast<const GraphicsState&>(*this));
}

void Graphics::RestoreState()
{
    if (mStateStack.empty())
        return;
    static_cast<GraphicsState&>(*this) = mStateStack.back();
    mStateStack.pop_back();
}

void Graphics::ClipToRect(int x, int y, int w, int h)
{
    // The clip can only shrink: the translated rectangle is intersected with the current clip, so
    // only RestoreState widens it again.
    mClipRect = mClipRect.Intersection(Rect(TX(float(x)), TY(float(y)), w, h));
}

void Graphics::FillRect(int x, int y, int w, int h)
{
    if (mColor.mAlpha == 0)
        return;
    Rect r = Rect(TX(float(x)), TY(float(y)), w, h).Intersection(mClipRect);
    mDestImage->FillRect(r, mColor, mDrawMode);
}

void Graphics::DrawRect(int x, int y, int w, int h)
{
    if (mColor.mAlpha == 0)
        return;
    // The outline spans w+1 by h+1 pixels, so its right and bottom edges sit at x+w and y+h.
    Rect outline(TX(float(x)), TY(float(y)), w + 1, h + 1);
    const Rect& c = mClipRect;
    // Negative sizes would put the image's outline rows outside the tested rectangle.
    if (w >= 0 && h >= 0 && outline.mX >= c.mX && outline.mY >= c.mY &&
        outline.mX + outline.mWidth <= c.mX + c.mWidth && outline.mY + outline.mHeight <= c.mY + c.mHeight) {
        mDestImage->DrawRect(Rect(outline.mX, outline.mY, w, h), mColor, mDrawMode);
        return;
    }
    // Partly clipped outlines become four clipped strips: full-width top and bottom rows, and
    // sides h-1 tall between them so no corner is filled twice. With w=4, h=3: rows at y and y+3,
    // five wide; columns x and x+4 over y+1 to y+2.
    FillRect(x, y, w + 1, 1);
    FillRect(x, y + h, w + 1, 1);
    FillRect(x, y + 1, 1, h - 1);
    FillRect(x + w, y + 1, 1, h - 1);
}

void Graphics::DrawLine(int x1, int y1, int x2, int y2)
{
    double ax = double(x1) + double(mTransX), ay = double(y1) + double(mTransY);
    double bx = double(x2) + double(mTransX), by = double(y2) + double(mTransY);
    if (ClipLine(ax, ay, bx, by))
        mDestImage->DrawLine(ax, ay, bx, by, mColor, mDrawMode);
}

// Clips the segment in place to the half-open rectangle [L,R) by [T,B): ends are ordered by x and
// slid along the line onto the left and right edges, then ordered by y for top and bottom; false
// when it lies wholly outside. With L=0, a line from (-10,0) to (10,20) has slope 1, so its first
// end moves to (0,10). A vertical or horizontal segment is rejected before any cut could divide by
// zero.
bool Graphics::ClipLine(double& x1, double& y1, double& x2, double& y2) const
{
    double L = mClipRect.mX, R = double(mClipRect.mX) + mClipRect.mWidth;
    double T = mClipRect.mY, B = double(mClipRect.mY) + mClipRect.mHeight;
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (x1 < L) {
        if (x2 < L)
            return false;
        y1 += (y2 - y1) / (x2 - x1) * (L - x1);
        x1 = L;
    }
    if (x2 >= R) {
        if (x1 >= R)
            return false;
        // The exclusive right edge R puts the cut end on column R-1.
        y2 += (y2 - y1) / (x2 - x1) * ((R - 1) - x2);
        x2 = R - 1;
    }
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (y1 < T) {
        if (y2 < T)
            return false;
        x1 += (x2 - x1) / (y2 - y1) * (T - y1);
        y1 = T;
    }
    if (y2 >= B) {
        if (y1 >= B)
            return false;
        x2 += (x2 - x1) / (y2 - y1) * ((B - 1) - y2);
        y2 = B - 1;
    }
    // An end point inside the last column or row (possible with fractional translations) makes
    // the steps above extrapolate past the other edge; hold the ends inside the clip.
    x1 = std::clamp(x1, L, R - 1);
    x2 = std::clamp(x2, L, R - 1);
    y1 = std::clamp(y1, T, B - 1);
    y2 = std::clamp(y2, T, B - 1);
    return true;
}

void Graphics::DrawImage(Image* image, int x, int y)
{
    // Any scale routes through the source-rectangle overload, which handles stretching.
    if (mScaleX != 1 || mScaleY != 1) {
        DrawImage(image, x, y, Rect(0, 0, image->GetWidth(), image->GetHeight()));
        return;
    }
    int tx = TX(float(x)), ty = TY(float(y));
    Rect d = Rect(tx, ty, image->GetWidth(), image->GetHeight()).Intersection(mClipRect);
    if (d.mWidth < 1 || d.mHeight < 1)
        return;
    // The source origin moves by however much the clip cut off the left and top: drawn at tx=-5
    // with the clip starting at 0, source column 5 lands at column 0.
    mDestImage->BlitImage(image, d.mX, d.mY, Rect(d.mX - tx, d.mY - ty, d.mWidth, d.mHeight), Tint(), mDrawMode);
}

void Graphics::DrawImage(Image* image, int x, int y, const Rect& s)
{
    // A source rectangle running past the image's right or bottom edge draws nothing.
    if (s.mX + s.mWidth > image->GetWidth() || s.mY + s.mHeight > image->GetHeight())
        return;
    int tx = TX(float(x)), ty = TY(float(y));
    if (mScaleX != 1 || mScaleY != 1) {
        // (position - origin) * scale in float, floored as double, the origin added back.
        float px = (float(tx) - mScaleOrigX) * mScaleX;
        float py = (float(ty) - mScaleOrigY) * mScaleY;
        // The size is the scaled source size rounded up, 3 pixels at scale 1.5 giving 5; clipping
        // is left to the stretched blit.
        Rect dest(PixelOf(std::floor(double(px)) + double(mScaleOrigX)),
                  PixelOf(std::floor(double(py)) + double(mScaleOrigY)),
                  PixelOf(std::ceil(double(float(s.mWidth) * mScaleX))),
                  PixelOf(std::ceil(double(float(s.mHeight) * mScaleY))));
        mDestImage->BlitImageStretched(image, dest, s, mClipRect, Tint(), mDrawMode, mFastStretch);
        return;
    }
    Rect d = Rect(tx, ty, s.mWidth, s.mHeight).Intersection(mClipRect);
    if (d.mWidth < 1 || d.mHeight < 1)
        return;
    mDestImage->BlitImage(image, d.mX, d.mY, Rect(s.mX + d.mX - tx, s.mY + d.mY - ty, d.mWidth, d.mHeight), Tint(),
                          mDrawMode);
}

void Graphics::DrawImage(Image* image, int x, int y, int w, int h)
{
    // Stretched draws pass mClipRect to the blit rather than cutting the rectangles here.
    mDestImage->BlitImageStretched(image, Rect(TX(float(x)), TY(float(y)), w, h),
                                   Rect(0, 0, image->GetWidth(), image->GetHeight()), mClipRect, Tint(), mDrawMode,
                                   mFastStretch);
}

void Graphics::DrawImage(Image* image, const Rect& dest, const Rect& src)
{
    mDestImage->BlitImageStretched(image, Rect(TX(float(dest.mX)), TY(float(dest.mY)), dest.mWidth, dest.mHeight), src,
                                   mClipRect, Tint(), mDrawMode, mFastStretch);
}

void Graphics::DrawImageMirrored(Image* image, int x, int y, const Rect& s, bool mirror)
{
    if (!mirror) {
        DrawImage(image, x, y, s);
        return;
    }
    if (s.mX + s.mWidth > image->GetWidth() || s.mY + s.mHeight > image->GetHeight())
        return;
    int tx = TX(float(x)), ty = TY(float(y));
    // Example: a 10-wide source whose destination the clip cuts to its first 6 columns gives
    // source x = 10 - 0 - 6 = 4, keeping source columns 4 to 9, which mirrored fill destination
    // columns 5 down to 0.
    Rect d = Rect(tx, ty, s.mWidth, s.mHeight).Intersection(mClipRect);
    if (d.mWidth < 1 || d.mHeight < 1)
        return;
    // A cut on the destination's right side removes source columns on the left.
    mDestImage->BlitImageMirrored(image, d.mX, d.mY,
                                  Rect(s.mX + s.mWidth - (d.mX - tx) - d.mWidth, s.mY + d.mY - ty, d.mWidth, d.mHeight),
                                  Tint(), mDrawMode);
}

void Graphics::DrawImageMirrored(Image* image, const Rect& dest, const Rect& src, bool mirror)
{
    if (!mirror) {
        DrawImage(image, dest, src);
        return;
    }
    mDestImage->BlitImageStretchedMirrored(image,
                                           Rect(TX(float(dest.mX)), TY(float(dest.mY)), dest.mWidth, dest.mHeight), src,
                                           mClipRect, Tint(), mDrawMode, mFastStretch);
}

void Graphics::DrawImageSubpixel(Image* image, float x, float y, const Rect& src)
{
    mDestImage->BlitImageSubpixel(image, x + mTransX, y + mTransY, src, mClipRect, Tint(), mDrawMode);
}

void Graphics::DrawImageSubpixel(Image* image, float x, float y)
{
    DrawImageSubpixel(image, x, y, Rect(0, 0, image->GetWidth(), image->GetHeight()));
}

void Graphics::DrawImageRotated(Image* image, float x, float y, double angle, float centerX, float centerY,
                                const Rect* src)
{
    Rect s = src ? *src : Rect(0, 0, image->GetWidth(), image->GetHeight());
    mDestImage->BlitImageRotated(image, x + mTransX, y + mTransY, s, mClipRect, Tint(), mDrawMode, angle, centerX,
                                 centerY);
}

void Graphics::DrawImageRotated(Image* image, int x, int y, double angle, const Rect* src)
{
    Rect s = src ? *src : Rect(0, 0, image->GetWidth(), image->GetHeight());
    // The integer overload centres on the integer half size, 4 for a 9-wide source; the float one
    // below uses 4.5.
    DrawImageRotated(image, float(x), float(y), angle, float(s.mWidth / 2), float(s.mHeight / 2), &s);
}

void Graphics::DrawImageRotated(Image* image, float x, float y, double angle, const Rect* src)
{
    Rect s = src ? *src : Rect(0, 0, image->GetWidth(), image->GetHeight());
    DrawImageRotated(image, x, y, angle, float(s.mWidth) * 0.5f, float(s.mHeight) * 0.5f, &s);
}

void Graphics::DrawImageRotated(Image* image, int x, int y, double angle, int centerX, int centerY, const Rect* src)
{
    DrawImageRotated(image, float(x), float(y), angle, float(centerX), float(centerY), src);
}

void Graphics::DrawImageWithMatrix(Image* image, const Matrix3x3& matrix, const Rect& src, float x, float y)
{
    mDestImage->BlitImageWithMatrix(image, x + mTransX, y + mTransY, matrix, mClipRect, Tint(), mDrawMode, src,
                                    mLinearBlend);
}

void Graphics::DrawImageWithTransform(Image* image, ImageTransform& t, const Rect& s, float x, float y, bool subpixel)
{
    // Matrix-mode transforms, and subpixel draws on a destination drawn by 3D, go through the
    // matrix blit.
    if (t.mMatrixMode || (subpixel && mDestImage->IsDrawnBy3D())) {
        DrawImageWithMatrix(image, t.GetMatrix(), s, x, y);
        return;
    }
    // The + 0.5 and the truncations below pick the nearest pixel for positive positions only; a
    // negative one moves toward zero. That is deliberate: sprites partly left of or above the origin
    // keep the positions the game's art and saved layouts were made with, which floor() would shift.
    float hw = float(s.mWidth) * 0.5f, hh = float(s.mHeight) * 0.5f;
    if (t.mRotated) {
        // cx, cy is the rotation centre inside the source, half the size less the pre-translation;
        // the top-left is placed that far before x plus the post-translation, so the centre lands
        // there.
        float cx = hw - t.mPreTransX, cy = hh - t.mPreTransY;
        float X = x + t.mPostTransX - cx + 0.5f, Y = y + t.mPostTransY - cy + 0.5f;
        if (subpixel)
            DrawImageRotated(image, X, Y, double(t.mAngle), cx, cy, &s);
        else
            DrawImageRotated(image, PixelOf(X), PixelOf(Y), double(t.mAngle), PixelOf(cx), PixelOf(cy), &s);
    } else if (t.mScaled) {
        // A pure horizontal flip stays on the unscaled mirrored path; other scales build a
        // rectangle of twice the scaled half size centred on x plus the post-translation, so a
        // 20-wide source at scale 2 spans 40 pixels from x+post-20.
        if (t.mScaleX == -1 && t.mScaleY == 1) {
            DrawImageMirrored(image, PixelOf(x + t.mPreTransX + t.mPostTransX - hw + 0.5f),
                              PixelOf(y + t.mPreTransY + t.mPostTransY - hh + 0.5f), s, true);
        } else {
            float hx = t.mScaleX * hw, hy = t.mScaleY * hh;
            Rect dest(PixelOf(t.mPostTransX + x - hx), PixelOf(t.mPostTransY + y - hy), PixelOf(2 * hx),
                      PixelOf(2 * hy));
            DrawImageMirrored(image, dest, s, t.mScaleX == -1);
        }
    } else {
        // Unrotated and unscaled: the top-left is the position plus both translations less half
        // the source size.
        float X = x + t.mPreTransX + t.mPostTransX - hw + 0.5f;
        float Y = y + t.mPreTransY + t.mPostTransY - hh + 0.5f;
        if (subpixel)
            DrawImageSubpixel(image, X, Y, s);
        else
            DrawImage(image, PixelOf(X), PixelOf(Y), s);
    }
}

// Draws s as a nine-slice box over d: the source splits into thirds with the middle taking the
// remainder (31 wide gives cw=10, mw=11); corners are drawn once, edge strips tile along their
// band and the centre tiles both ways, each band through a copy clipped so the last tile is cut at
// the band edge.
void Graphics::DrawTiledBox(const Rect& s, const Rect& d, Image* image)
{
    if (s.mWidth <= 0 || s.mHeight <= 0)
        return;
    int cw = s.mWidth / 3, ch = s.mHeight / 3;
    int mw = s.mWidth - 2 * cw, mh = s.mHeight - 2 * ch;
    DrawImage(image, d.mX, d.mY, Rect(s.mX, s.mY, cw, ch));
    DrawImage(image, d.mX + d.mWidth - cw, d.mY, Rect(s.mX + cw + mw, s.mY, cw, ch));
    DrawImage(image, d.mX, d.mY + d.mHeight - ch, Rect(s.mX, s.mY + ch + mh, cw, ch));
    DrawImage(image, d.mX + d.mWidth - cw, d.mY + d.mHeight - ch, Rect(s.mX + cw + mw, s.mY + ch + mh, cw, ch));
    // Tile counts round up, and mw, mh are at least 1 for any non-empty source: a 100-wide box
    // with cw=mw=10 needs (80+9)/10 = 8 columns.
    int n = (d.mWidth - 2 * cw + mw - 1) / mw;
    int m = (d.mHeight - 2 * ch + mh - 1) / mh;
    // Only the tiles that can reach the clip rectangle are drawn: a box far larger than the
    // screen costs what it shows.
    auto columns = [&](const Graphics& g) {
        return g.TilesReaching(d.mX + cw, mw, n, g.mTransX, g.mClipRect.mX, g.mClipRect.mX + g.mClipRect.mWidth,
                               g.mScaleX);
    };
    auto rows = [&](const Graphics& g) {
        return g.TilesReaching(d.mY + ch, mh, m, g.mTransY, g.mClipRect.mY, g.mClipRect.mY + g.mClipRect.mHeight,
                               g.mScaleY);
    };
    {
        // Each band uses a scoped copy so its narrower clip ends with the block and never reaches
        // this Graphics.
        Graphics g(*this);
        g.ClipToRect(d.mX + cw, d.mY, d.mWidth - 2 * cw, d.mHeight);
        const auto [k0, k1] = columns(g);
        for (int k = k0; k < k1; ++k) {
            g.DrawImage(image, d.mX + cw + k * mw, d.mY, Rect(s.mX + cw, s.mY, mw, ch));
            g.DrawImage(image, d.mX + cw + k * mw, d.mY + d.mHeight - ch, Rect(s.mX + cw, s.mY + ch + mh, mw, ch));
        }
    }
    {
        Graphics g(*this);
        g.ClipToRect(d.mX, d.mY + ch, d.mWidth, d.mHeight - 2 * ch);
        const auto [k0, k1] = rows(g);
        for (int k = k0; k < k1; ++k) {
            g.DrawImage(image, d.mX, d.mY + ch + k * mh, Rect(s.mX, s.mY + ch, cw, mh));
            g.DrawImage(image, d.mX + d.mWidth - cw, d.mY + ch + k * mh, Rect(s.mX + cw + mw, s.mY + ch, cw, mh));
        }
    }
    {
        Graphics g(*this);
        g.ClipToRect(d.mX + cw, d.mY + ch, d.mWidth - 2 * cw, d.mHeight - 2 * ch);
        const auto [i0, i1] = columns(g);
        const auto [j0, j1] = rows(g);
        for (int i = i0; i < i1; ++i)
            for (int j = j0; j < j1; ++j)
                g.DrawImage(image, d.mX + cw + i * mw, d.mY + ch + j * mh, Rect(s.mX + cw, s.mY + ch, mw, mh));
    }
}

// Gives the half-open range of tile indices, clamped to [0,count], whose span can touch [lo,hi)
// after translation; any scale other than 1 returns every tile. Example: start 10, step 10, trans
// 0, clip 0 to 100, count 50: first = floor(-1)-1 = -2, clamped to 0; last = ceil(9)+1 = 10; tiles
// 0 to 9.
std::pair<int, int> Graphics::TilesReaching(int start, int step, int count, float trans, int lo, int hi, float scale)
{
    if (count <= 0)
        return {0, 0};
    if (scale != 1)
        return {0, count};
    // One tile of slack on each side covers the rounding of the float translation.
    const double first = std::floor((double(lo) - double(trans) - double(start)) / step) - 1;
    const double last = std::ceil((double(hi) - double(trans) - double(start)) / step) + 1;
    return {int(std::clamp(first, 0.0, double(count))), int(std::clamp(last, 0.0, double(count)))};
}

void Graphics::DrawTiledBox(const Rect& d, Image* image)
{
    DrawTiledBox(Rect(0, 0, image->GetWidth(), image->GetHeight()), d, image);
}

void Graphics::DrawText(const std::string& text, int x, int y)
{
    // Without a font nothing is drawn, and StringWidth below returns 0.
    if (mFont)
        mFont->DrawText(this, x, y, text, mColor, mClipRect);
}

int Graphics::StringWidth(const std::string& text)
{
    return mFont ? mFont->StringWidth(text) : 0;
}

// Draws text[first, first+length) and returns its width. With colour tags on, "^^" is a literal
// caret and a caret starts an eight-character tag whose next six characters set the colour:
// "oldclr" restores startColor, other 'o' tags give black, the rest read as hex digits.
// Justification 0 centres and 1 right-aligns inside width after a measuring pass: a 60-pixel
// string in width 100 moves 20 or 40 right.
int Graphics::DrawTaggedText(const std::string& text, int x, int y, int width, int justification, bool draw, int first,
                             int length, int startColor)
{
    if (startColor == -1)
        startColor = int(mColor.ToInt());
    if (draw && (justification == 0 || justification == 1)) {
        int measured = DrawTaggedText(text, x, y, width, -1, false, first, length, startColor);
        x += justification == 0 ? (width - measured) / 2 : width - measured;
    }
    int size = int(text.size());
    if (first < 0)
        first = 0;
    // first + length is summed in 64 bits so a huge length cannot overflow; ends past the text
    // clamp to its size.
    int end = (length < 0 || int64_t(first) + length > size) ? size : first + length;
    std::string pending;
    int advance = 0;
    for (int i = first; i < end;) {
        char c = text[size_t(i)];
        if (c == '^' && mWriteColoredString) {
            if (i + 1 < end && text[size_t(i) + 1] == '^') {
                pending += '^';
                i += 2;
                continue;
            }
            // With fewer than eight characters left the loop stops, and the remainder is neither
            // drawn nor counted.
            if (end - i < 8)
                break;
            std::string tag = text.substr(size_t(i) + 1, 6);
            uint32_t rgb;
            if (tag[0] == 'o') {
                rgb = tag == "oldclr" ? uint32_t(startColor) : 0;
            } else {
                rgb = 0;
                for (char h : tag)
                    rgb = (rgb << 4) | uint32_t(std::max(0, HexDigitValue(h))); // other characters count as 0
            }
            // Text gathered so far is drawn in the old colour before the switch, and its width
            // counts whether or not drawing.
            if (draw) {
                DrawText(pending, x + advance, y);
                mColor = Color(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF), mColor.mAlpha);
            }
            advance += StringWidth(pending);
            pending.clear();
            i += 8;
            continue;
        }
        pending += c;
        ++i;
    }
    if (draw)
        DrawText(pending, x + advance, y);
    return advance + StringWidth(pending);
}

// Cuts the range to end at limit and returns -1 when it starts at or after limit, which the
// wrapped layout takes as the signal to stop.
int Graphics::DrawTaggedTextPart(int length, int first, const std::string& text, int x, int y, int width,
                                 int justification, bool draw, int startColor, int limit)
{
    if (int64_t(first) + length > limit) {
        length = limit - first;
        if (length <= 0)
            return -1;
    }
    return DrawTaggedText(text, x, y, width, justification, draw, first, length, startColor);
}

// Greedy word wrap inside r: kerned widths accumulate, and an overflowing line breaks at the last
// space or newline, or else before the overflowing character. Returns the bottom of the last line
// below r.mY, its baseline offset plus the descent, and the widest line through outWidest.
int Graphics::DrawWrappedText(const Rect& r, const std::string& text, int lineSpacing, int justification,
                              int* outWidest, int limit, int* lineOffset)
{
    if (!mFont)
        return 0; // nothing can be measured without a font
    Color saved = mColor;
    // -1 is DrawTaggedText's sign for the current colour, which opaque white would pack to;
    // dropping the alpha byte of every opaque colour avoids it.
    uint32_t packed = mColor.ToInt();
    if ((packed >> 24) == 0xFF)
        packed &= 0xFFFFFF; // an opaque white must never read as -1
    int startColor = int(packed);
    int len = int(text.size());
    if (limit < 0)
        limit = len;
    if (lineSpacing == -1)
        lineSpacing = mFont->GetLineSpacing();
    int b = mFont->GetAscent() - mFont->GetAscentPadding();
    // *lineOffset continues a line already partly filled: the first line starts at that x, and o
    // keeps it as the draw offset until the first break resets both.
    int w = lineOffset ? *lineOffset : 0;
    int o = w;
    int breakPos = -1;
    char prev = 0;
    int widest = 0;
    int lineStart = 0;
    bool ended = false;
    int i = 0;
    while (i < len) {
        char c = text[size_t(i)];
        if (c == '^' && mWriteColoredString && i + 1 < len) {
            if (text[size_t(i) + 1] == '^') {
                ++i;
            } else {
                i += 8;
                continue;
            }
        } else if (c == ' ') {
            breakPos = i;
        } else if (c == '\n') {
            breakPos = i;
            // Pushing w past the width forces the break branch at once, with the newline as the
            // break point.
            w = r.mWidth + 1;
            ++i;
        }
        w += mFont->CharWidthKern(c, prev);
        prev = c;
        if (w <= r.mWidth) {
            ++i;
            continue;
        }
        int reported;
        if (breakPos >= 0) {
            // Lines broken at a space or newline whose baseline lies outside the clip band are not
            // drawn but still advance the height.
            int lineY = PixelOf(float(r.mY + b) + mTransY);
            if (lineY >= mClipRect.mY && lineY < mClipRect.mY + mClipRect.mHeight + lineSpacing)
                DrawTaggedTextPart(breakPos - lineStart, lineStart, text, r.mX + o, r.mY + b, r.mWidth, justification,
                                   true, startColor, limit);
            reported = w + o;
            // The next line starts after the break, skipping spaces that follow a space break but
            // none after a newline.
            i = breakPos + 1;
            if (c != '\n')
                while (i < len && text[size_t(i)] == ' ')
                    ++i;
        } else {
            // With no break point the line breaks before the current character, keeping at least
            // one so a character wider than r still advances the loop.
            if (i == lineStart)
                ++i;
            reported = DrawTaggedTextPart(i - lineStart, lineStart, text, r.mX + o, r.mY + b, r.mWidth, justification,
                                          true, startColor, limit);
            if (reported == -1) {
                ended = true;
                break;
            }
            if (lineOffset)
                *lineOffset = reported;
        }
        if (reported < 0) {
            ended = true;
            break;
        }
        widest = std::max(widest, reported);
        b += lineSpacing;
        w = o = 0;
        breakPos = -1;
        prev = 0;
        lineStart = i;
    }
    int H = b;
    if (!ended) {
        // Leftover text becomes the last line; text ending in a newline instead gets one empty
        // line of height.
        if (lineStart < len) {
            int part = DrawTaggedTextPart(len - lineStart, lineStart, text, r.mX + o, r.mY + b, r.mWidth, justification,
                                          true, startColor, limit);
            if (part != -1) {
                widest = std::max(widest, part);
                if (lineOffset)
                    *lineOffset = part;
                H = b + lineSpacing;
            }
        } else if (len > 0 && text[size_t(len) - 1] == '\n') {
            b += lineSpacing;
            if (lineOffset)
                *lineOffset = 0;
            H = b;
        }
    }
    mColor = saved;
    if (outWidest)
        *outWidest = widest;
    return H - lineSpacing + mFont->GetDescent();
}

int Graphics::MeasureWrappedTextHeight(int width, const std::string& text, int lineSpacing, int* widest)
{
    Graphics g(SharedEmptyImage());
    g.mFont = mFont;
    // Reruns the layout on the shared empty image with this font so nothing visible is drawn;
    // justification -1 skips the alignment pass and limit -1 takes the whole text.
    return g.DrawWrappedText(Rect(0, 0, width, 0), text, lineSpacing, -1, widest, -1, nullptr);
}

} // namespace Kivo
