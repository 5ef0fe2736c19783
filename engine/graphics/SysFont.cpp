#include "engine/graphics/SysFont.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "platform/text/TextFont.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace Kivo {

namespace {

constexpr int kFixedDotsPerInch = 96;

// The text on white and on black tells each pixel's coverage: where they differ, the gap is the
// background showing through, which becomes alpha.
uint32_t CombinePixel(uint32_t onWhite, uint32_t onBlack)
{
    if (onWhite == onBlack)
        return onWhite | 0xFF000000u;
    if ((onWhite & 0xFFFFFFu) == 0xFFFFFFu && (onBlack & 0xFFFFFFu) == 0)
        return 0;
    uint32_t out = 0;
    int alpha = 255;
    for (int shift = 0; shift <= 16; shift += 8) {
        int w = static_cast<int>((onWhite >> shift) & 0xFF);
        int b = static_cast<int>((onBlack >> shift) & 0xFF);
        int a = b - w + 255;
        // Grey anti-aliasing never gives a = 0 here; such a pixel counts as transparent.
        int value = a > 0 ? std::min(255, b * 255 / a) : 0;
        alpha = std::min(alpha, std::max(a, 0));
        out |= static_cast<uint32_t>(value) << shift;
    }
    return out | (static_cast<uint32_t>(std::min(alpha, 255)) << 24);
}

} // namespace

SysFont::SysFont(const std::string& face, int pointSize, bool bold, bool italic, bool underline)
{
    CreateFontHandle(face, pointSize, bold, italic, underline, kFixedDotsPerInch);
}

SysFont::SysFont(FontHost* app, const std::string& face, int pointSize, int /*charSet*/, bool bold, bool italic,
                 bool underline)
    : mApp(app)
{
    CreateFontHandle(face, pointSize, bold, italic, underline, plat::ScreenDpiY());
}

// The metrics come with the base; the two drawing flags start off again.
SysFont::SysFont(const SysFont& other) : Font(other), mApp(other.mApp)
{
    if (other.mTextFont)
        mTextFont = plat::TextFont::Open(other.mTextFont->Request());
}

SysFont::~SysFont() = default;

Font* SysFont::Clone()
{
    return new SysFont(*this);
}

int SysFont::PixelHeight(int pointSize, int dotsPerInch)
{
    // Rounded to nearest, halves away from zero.
    int64_t product = int64_t(pointSize) * dotsPerInch;
    int64_t half = 36;
    return static_cast<int>(product >= 0 ? (product + half) / 72 : (product - half) / 72);
}

void SysFont::CreateFontHandle(const std::string& face, int pointSize, bool bold, bool italic, bool underline,
                               int dotsPerInch)
{
    plat::TextFontRequest request;
    request.face = face;
    request.height = -PixelHeight(pointSize, dotsPerInch);
    request.weight = bold ? 700 : 400;
    request.italic = italic;
    request.underline = underline;
    mTextFont = plat::TextFont::Open(request);
    if (mTextFont) {
        mHeight = mTextFont->Height();
        mAscent = mTextFont->Ascent();
    }
    mDrawShadow = false;
    mSimulateBold = false;
}

int SysFont::StringWidth(const std::string& text)
{
    return mTextFont ? mTextFont->MeasureWidth(text) : 0;
}

void SysFont::DrawPasses(uint32_t* bits, int width, int height, int x, int y, const std::string& text, uint32_t rgb)
{
    if (mDrawShadow) {
        mTextFont->Draw(bits, width, height, width, x + 1, y + 1, text, 0);
        if (mSimulateBold)
            mTextFont->Draw(bits, width, height, width, x + 2, y + 1, text, 0);
    }
    mTextFont->Draw(bits, width, height, width, x, y, text, rgb);
    if (mSimulateBold)
        mTextFont->Draw(bits, width, height, width, x + 1, y, text, rgb);
}

void SysFont::DrawText(Graphics* g, int x, int y, const std::string& text, const Color& color, const Rect& clip)
{
    if (!mTextFont || g->mDestImage == nullptr || g->mDestImage == Graphics::SharedEmptyImage())
        return;
    const int height = mHeight;
    if (height <= 0)
        return;
    // The text is drawn as a picture of its width and the font's height; only the part of that
    // picture that can show is made: all of it under a scale (the stretch reads the whole
    // picture, and the game never scales text), else what lies inside the clip.
    const bool scaled = g->mScaleX != 1 || g->mScaleY != 1;
    const int left = g->TX(float(x));
    const int top = g->TY(float(y - mAscent));
    // An empty clip is none: the context's clip alone.
    const Rect shown = clip.mWidth > 0 && clip.mHeight > 0 ? clip.Intersection(g->mClipRect) : g->mClipRect;
    Rect part;
    if (scaled) {
        part = Rect(0, 0, StringWidth(text), height);
    } else {
        const int64_t room = int64_t(shown.mX) + shown.mWidth - left;
        if (room <= 0)
            return;
        const int width = mTextFont->MeasureWidth(text, int(std::min<int64_t>(room, INT_MAX)));
        part = Rect(left, top, width, height).Intersection(shown);
        part.mX -= left;
        part.mY -= top;
    }
    if (part.mWidth <= 0 || part.mHeight <= 0)
        return;

    const size_t count = static_cast<size_t>(part.mWidth) * part.mHeight;
    std::vector<uint32_t> onWhite(count, 0x00FFFFFFu);
    std::vector<uint32_t> onBlack(count, 0x00000000u);
    const uint32_t rgb =
        (uint32_t(color.mRed & 0xFF) << 16) | (uint32_t(color.mGreen & 0xFF) << 8) | uint32_t(color.mBlue & 0xFF);
    DrawPasses(onWhite.data(), part.mWidth, part.mHeight, -part.mX, -part.mY, text, rgb);
    DrawPasses(onBlack.data(), part.mWidth, part.mHeight, -part.mX, -part.mY, text, rgb);

    MemoryImage image;
    image.ResetToSize(part.mWidth, part.mHeight);
    uint32_t* bits = image.GetPixelBits();
    for (size_t i = 0; i < count; ++i)
        bits[i] = CombinePixel(onWhite[i], onBlack[i]);
    image.MarkBitsChanged();
    if (scaled)
        g->DrawImage(&image, x, y - mAscent);
    else
        g->mDestImage->BlitImage(&image, left + part.mX, top + part.mY, Rect(0, 0, part.mWidth, part.mHeight),
                                 g->GetTintImages() ? g->GetColor() : Color::White, g->GetDrawMode());
}

} // namespace Kivo
