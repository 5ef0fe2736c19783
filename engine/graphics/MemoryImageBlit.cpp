// Fills, lines, coverage spans and straight blits of the software image.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/graphics/BlitKernels.h"
#include "engine/graphics/LineWalk.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/PixelMath.h"
#include "engine/graphics/SourcePixels.h"

namespace Kivo {

using namespace PixelMath;

namespace {

// The whole image as a rectangle at the origin, used to cut other rectangles to an image.
Rect Bounds(const Image& image)
{
    return Rect(0, 0, image.mWidth, image.mHeight);
}

// Source rectangle and destination position cut to both images.
bool ClipBlit(const MemoryImage& dst, const Image& src, int& x, int& y, Rect& s)
{
    // The source rectangle is cut to the source image first, and the destination position moves by
    // the same amount: s at (-2, 0, 10, 5) on an 8-wide source gives srcIn (0, 0, 8, 5), and x
    // grows by 2.
    Rect srcIn = s.Intersection(Bounds(src));
    x += srcIn.mX - s.mX;
    y += srcIn.mY - s.mY;
    Rect d = Rect(x, y, srcIn.mWidth, srcIn.mHeight).Intersection(Bounds(dst));
    // An empty cut to the destination means there is nothing to draw; x and y have already moved
    // by then, so callers must not use them after a false result.
    if (d.mWidth <= 0 || d.mHeight <= 0)
        return false;
    // Cutting the destination moves its corner by d.mX - x and d.mY - y, and the source corner
    // moves by the same amounts, so each source pixel stays over the destination pixel it was
    // aimed at.
    s = Rect(srcIn.mX + d.mX - x, srcIn.mY + d.mY - y, d.mWidth, d.mHeight);
    x = d.mX;
    y = d.mY;
    return true;
}

// Returns null outside the image, so line walkers can step past the edges and the caller drops
// those points.
uint32_t* PixelAt(MemoryImage& img, uint32_t* bits, int x, int y)
{
    if (x >= 0 && y >= 0 && x < img.mWidth && y < img.mHeight)
        return &bits[size_t(y) * size_t(img.mWidth) + size_t(x)];
    return nullptr;
}

} // namespace

// The draw mode is not used. An opaque colour is written as is, a partial alpha is blended with
// BlendF, and an alpha of 0 leaves the pixels alone, though the change is still marked.
void MemoryImage::FillRect(const Rect& rect, const Color& color, int)
{
    uint32_t* bits = GetPixelBits();
    Rect r = rect.Intersection(Bounds(*this));
    if (color.mAlpha == 255) {
        uint32_t v = color.ToInt();
        // The fill count is held at zero, so a negative width from the intersection never reaches
        // fill_n.
        for (int y = r.mY; y < r.mY + r.mHeight; ++y)
            std::fill_n(bits + size_t(y) * size_t(mWidth) + size_t(r.mX), size_t(std::max(r.mWidth, 0)), v);
    } else if (color.mAlpha > 0 && color.mAlpha < 255) {
        uint32_t k = uint32_t(color.mAlpha);
        uint32_t cr = uint32_t(color.mRed), cg = uint32_t(color.mGreen), cb = uint32_t(color.mBlue);
        for (int y = r.mY; y < r.mY + r.mHeight; ++y) {
            uint32_t* p = bits + size_t(y) * size_t(mWidth) + size_t(r.mX);
            for (int i = 0; i < r.mWidth; ++i)
                p[i] = BlendF(p[i], cr, cg, cb, k);
        }
    }
    MarkBitsChanged();
}

// Clearing writes zero to all four channels, which leaves fully transparent black.
void MemoryImage::ClearRect(const Rect& rect)
{
    uint32_t* bits = GetPixelBits();
    Rect r = rect.Intersection(Bounds(*this));
    for (int y = r.mY; y < r.mY + r.mHeight; ++y)
        std::fill_n(bits + size_t(y) * size_t(mWidth) + size_t(r.mX), size_t(std::max(r.mWidth, 0)), 0u);
    MarkBitsChanged();
}

// Horizontal and vertical lines are rectangle fills; true when the line was one.
static bool AxisLine(MemoryImage& img, double x1, double y1, double x2, double y2, const Color& color, int mode)
{
    // Endpoints are truncated to int and both ends are drawn: x1 = 5.2 and x2 = 2.7 give lo 2, hi
    // 5 and a fill four pixels wide.
    if (y1 == y2) {
        int lo = int(std::min(x1, x2)), hi = int(std::max(x1, x2));
        img.FillRect(Rect(lo, int(y1), hi - lo + 1, 1), color, mode);
        return true;
    }
    if (x1 == x2) {
        int lo = int(std::min(y1, y2)), hi = int(std::max(y1, y2));
        img.FillRect(Rect(int(x1), lo, 1, hi - lo + 1), color, mode);
        return true;
    }
    return false;
}

// Lines along an axis go to FillRect. Other lines are walked point by point, and only modes 0 and
// 1 draw, though the change is marked either way.
void MemoryImage::DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode)
{
    if (AxisLine(*this, x1, y1, x2, y2, color, drawMode))
        return;
    uint32_t* bits = GetPixelBits();
    uint32_t a = uint32_t(color.mAlpha);
    uint32_t c[3] = {uint32_t(color.mRed), uint32_t(color.mGreen), uint32_t(color.mBlue)};
    if (drawMode == 0) {
        // Each channel is premultiplied by alpha and scaled by 255/256 with rounding: for alpha
        // 128 and a channel of 200, (128*200+128)/256 gives 100, and then (100*255+127)/256 keeps
        // 100.
        uint32_t pc[3];
        for (int i = 0; i < 3; ++i)
            pc[i] = a == 255 ? (c[i] * 255 + 127) / 256 : (((a * c[i] + 128) / 256) * 255 + 127) / 256;
        uint32_t solid = 0xFF000000u | (pc[0] << 16) | (pc[1] << 8) | pc[2];
        LineWalk::Plain(x1, y1, x2, y2, false, [&](int x, int y) {
            uint32_t* p = PixelAt(*this, bits, x, y);
            if (!p)
                return;
            if (a == 255) {
                *p = solid;
                return;
            }
            // The destination channel keeps (256 - a)/256 of itself before the premultiplied
            // colour is added, and the result is always opaque: a channel of 100 under alpha 128
            // becomes 50 + 100 = 150.
            uint32_t d = *p;
            uint32_t r = (((d >> 16) & 0xFF) * (256 - a) + 127) / 256 + pc[0];
            uint32_t g = (((d >> 8) & 0xFF) * (256 - a) + 127) / 256 + pc[1];
            uint32_t b = ((d & 0xFF) * (256 - a) + 127) / 256 + pc[2];
            *p = 0xFF000000u | (r << 16) | (g << 8) | b;
        });
    } else if (drawMode == 1) {
        // Additive lines add the colour scaled by alpha/255 to each channel, saturated by Sat, and
        // also force the pixel opaque.
        uint32_t r = a * c[0] / 255, g = a * c[1] / 255, b = a * c[2] / 255;
        LineWalk::Plain(x1, y1, x2, y2, true, [&](int x, int y) {
            uint32_t* p = PixelAt(*this, bits, x, y);
            if (!p)
                return;
            uint32_t d = *p;
            *p = 0xFF000000u | (Sat(((d >> 16) & 0xFF) + r) << 16) | (Sat(((d >> 8) & 0xFF) + g) << 8) |
                Sat((d & 0xFF) + b);
        });
    }
    MarkBitsChanged();
}

// Only mode 0 plots antialiased points; other modes fall through to marking the change.
void MemoryImage::DrawAntialiasedLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode)
{
    if (AxisLine(*this, x1, y1, x2, y2, color, drawMode))
        return;
    uint32_t* bits = GetPixelBits();
    if (drawMode == 0) {
        uint32_t a = uint32_t(color.mAlpha);
        uint32_t cr = uint32_t(color.mRed), cg = uint32_t(color.mGreen), cb = uint32_t(color.mBlue);
        auto plot = [&](int x, int y, uint32_t k) {
            // The walker's coverage k is scaled by the colour's alpha, so alpha 127 and k = 200
            // give 128*200/256 = 100; points of zero weight are skipped.
            if (a != 255)
                k = (a + 1) * k / 256;
            if (k == 0)
                return;
            if (uint32_t* p = PixelAt(*this, bits, x, y))
                *p = BlendF(*p, cr, cg, cb, k);
        };
        LineWalk::Antialiased(x1, y1, x2, y2, plot);
    }
    MarkBitsChanged();
}

// Coverage is read at the span pixel's offset from (originX, originY) in a buffer of the given
// pitch; the draw mode and the last argument are not used.
void MemoryImage::FillSpansWithCoverage(const PixelSpan* spans, int count, const Color& color, int,
                                        const uint8_t* coverage, int originX, int originY, int pitch, int)
{
    uint32_t* bits = GetPixelBits();
    uint32_t a = uint32_t(color.mAlpha);
    uint32_t cr = uint32_t(color.mRed), cg = uint32_t(color.mGreen), cb = uint32_t(color.mBlue);
    for (int i = 0; i < count; ++i) {
        const PixelSpan& sp = spans[i];
        for (int x = sp.mX; x < sp.mX + sp.mWidth; ++x) {
            uint32_t* p = PixelAt(*this, bits, x, sp.mY);
            if (!p)
                continue;
            // The weight is alpha times (coverage + 1), in 1/256 steps. Alpha 255 with coverage
            // 255 gives 65280, a weight of 255. Coverage 0 gives 255, which is below 256, so
            // nothing is drawn.
            uint32_t g = a * (uint32_t(coverage[ptrdiff_t(sp.mY - originY) * pitch + (x - originX)]) + 1);
            if (g < 256)
                continue;
            *p = BlendF(*p, cr, cg, cb, g >> 8);
        }
    }
    MarkBitsChanged();
}

// Only software images are drawn from. Mode 0 blends and mode 1 adds; any other mode draws nothing
// but still marks the change.
void MemoryImage::BlitImage(Image* image, int x, int y, const Rect& srcRect, const Color& color, int drawMode)
{
    MemoryImage* src = dynamic_cast<MemoryImage*>(image);
    if (!src)
        return;
    src->mUsedAsSource = true;
    if (drawMode == 0)
        BlitNormal(src, x, y, srcRect, color);
    else if (drawMode == 1)
        BlitAdditive(src, x, y, srcRect, color);
    MarkBitsChanged();
}

void MemoryImage::BlitNormal(MemoryImage* src, int x, int y, const Rect& srcRect, const Color& tint)
{
    uint32_t* dbits = GetPixelBits();
    Rect s = srcRect;
    bool white = tint == Color::White;
    // With a white tint over a destination without transparency or alpha, the source is walked by
    // its alpha runs, fetched before clipping. Runs hold one byte per source pixel, indexed like
    // the pixels, giving the run length from that pixel.
    if (white && !mHasTrans && !mHasAlpha) {
        // Opaque destination: copy opaque runs, skip transparent ones, blend the rest.
        const uint8_t* runs = src->GetRLAlphaRuns();
        if (!ClipBlit(*this, *src, x, y, s))
            return;
        SourcePixels sp(src);
        if (sp.bits && !src->mHasTrans && !src->mHasAlpha) {
            // Every source pixel is opaque: plain copies, one for the whole block when rows are contiguous.
            const uint32_t* from = sp.bits + size_t(s.mY) * size_t(src->mWidth) + size_t(s.mX);
            uint32_t* to = dbits + size_t(y) * size_t(mWidth) + size_t(x);
            // One move covers the whole block only when the clipped width equals both image
            // widths, so that rows lie back to back in source and destination alike.
            if (s.mWidth == src->mWidth && s.mWidth == mWidth)
                std::memmove(to, from, size_t(s.mWidth) * size_t(s.mHeight) * 4);
            else
                for (int row = 0; row < s.mHeight; ++row)
                    std::memmove(to + size_t(row) * size_t(mWidth), from + size_t(row) * size_t(src->mWidth),
                                 size_t(s.mWidth) * 4);
            return;
        }
        for (int row = 0; row < s.mHeight; ++row) {
            size_t srow = size_t(s.mY + row) * size_t(src->mWidth) + size_t(s.mX);
            uint32_t* d = dbits + size_t(y + row) * size_t(mWidth) + size_t(x);
            const uint8_t* run = runs + srow;
            int col = 0;
            while (col < s.mWidth) {
                // Each run is cut to the pixels left in the clipped row.
                int n = std::min(int(run[col]), s.mWidth - col);
                uint32_t first = sp.At(srow + size_t(col));
                // A run's class is its first pixel's alpha. Only fully opaque and fully
                // transparent runs are joined with the runs after them; partial runs are handled
                // one stored run at a time.
                uint32_t a = first >> 24;
                // Runs are capped at 255 pixels: join the following runs of the same class.
                while (col + n < s.mWidth && (a == 255 || a == 0) && (sp.At(srow + size_t(col + n)) >> 24) == a)
                    n = std::min(n + int(run[col + n]), s.mWidth - col);
                // Opaque runs are copied and transparent runs skipped; partial runs are blended
                // onto the opaque destination, which stays opaque.
                if (a == 255) {
                    if (sp.bits)
                        std::memmove(d + col, sp.bits + srow + size_t(col), size_t(n) * 4);
                    else
                        for (int i = 0; i < n; ++i)
                            d[col + i] = sp.At(srow + size_t(col + i));
                } else if (a != 0) {
                    if (sp.bits) {
                        BlitKernels::BlendOntoOpaque(d + col, sp.bits + srow + size_t(col), n);
                        col += n;
                        continue;
                    }
                    for (int i = 0; i < n; ++i) {
                        uint32_t p = sp.At(srow + size_t(col + i));
                        d[col + i] = 0xFF000000u | MixS(d[col + i], p, p >> 24);
                    }
                }
                col += n;
            }
        }
        return;
    }
    // The general path handles a tinted blit, or one onto a destination that has transparency or
    // alpha.
    if (!ClipBlit(*this, *src, x, y, s))
        return;
    SourcePixels sp(src);
    const BlendTables& T = Tables();
    uint32_t tA = uint32_t(tint.mAlpha), tR = uint32_t(tint.mRed), tG = uint32_t(tint.mGreen),
             tB = uint32_t(tint.mBlue);
    // A grey tint uses its red value for all three channels.
    bool grey = tR == tG && tG == tB;
    if (white && sp.bits) {
        for (int row = 0; row < s.mHeight; ++row)
            BlitKernels::BlendOntoAny(dbits + size_t(y + row) * size_t(mWidth) + size_t(x),
                                      sp.bits + size_t(s.mY + row) * size_t(src->mWidth) + size_t(s.mX), s.mWidth);
        return;
    }
    for (int row = 0; row < s.mHeight; ++row) {
        size_t srow = size_t(s.mY + row) * size_t(src->mWidth) + size_t(s.mX);
        uint32_t* d = dbits + size_t(y + row) * size_t(mWidth) + size_t(x);
        for (int col = 0; col < s.mWidth; ++col) {
            uint32_t p = sp.At(srow + size_t(col));
            uint32_t sa = p >> 24;
            // With a white tint each pixel blends by its own alpha, and pixels of zero alpha are
            // skipped.
            if (white) {
                if (sa != 0)
                    d[col] = BlendS(d[col], p, sa);
                continue;
            }
            // The tint's alpha scales the source alpha: 255 under a tint alpha of 128 gives k =
            // 128. A k of zero leaves the pixel alone.
            uint32_t k = sa * tA / 255;
            if (k == 0)
                continue;
            uint32_t e = d[col];
            // The blend tables give the result alpha A from the destination alpha and k, and the
            // source colour weight h (out of 256) from k and A; the destination keeps 256 - h.
            uint32_t A = T.alpha[e >> 24][k];
            uint32_t h = T.weight[k][A];
            uint32_t ih = 256 - h;
            uint32_t sR = (p >> 16) & 0xFF, sG = (p >> 8) & 0xFF, sB = p & 0xFF;
            uint32_t dR = (e >> 16) & 0xFF, dG = (e >> 8) & 0xFF, dB = e & 0xFF;
            uint32_t r, g, b;
            if (grey) {
                r = ((sR * tR / 256) * h + dR * ih) / 256;
                g = (sG * h * tR / 256 + dG * ih) / 256;
                b = (sB * tR / 256) * h / 256 + dB * ih / 256;
            } else {
                r = (sR * h * tR + 256 * dR * ih) / 65536;
                g = (sG * h * tG / 256 + dG * ih) / 256;
                b = sB * h * tB / 65536 + dB * ih / 256;
            }
            // The stored alpha is the table's A, not the destination's own alpha.
            d[col] = (A << 24) | (r << 16) | (g << 8) | b;
        }
    }
}

// Additive blits keep the destination's alpha and saturate each channel; the tint's colour is
// first premultiplied by its alpha/255.
void MemoryImage::BlitAdditive(MemoryImage* src, int x, int y, const Rect& srcRect, const Color& tint)
{
    uint32_t* dbits = GetPixelBits();
    Rect s = srcRect;
    if (!ClipBlit(*this, *src, x, y, s))
        return;
    SourcePixels sp(src);
    bool white = tint == Color::White;
    // Only a source with partial alpha has its colour scaled by its alpha, so 200 under alpha 128
    // adds 100. A source with only transparency adds its colour unscaled.
    bool partial = src->mHasAlpha;
    uint32_t tA = uint32_t(tint.mAlpha);
    uint32_t tr = tA * uint32_t(tint.mRed) / 255, tg = tA * uint32_t(tint.mGreen) / 255,
             tb = tA * uint32_t(tint.mBlue) / 255;
    // A white tint with directly readable source bits uses the row kernels.
    if (white && sp.bits) {
        for (int row = 0; row < s.mHeight; ++row) {
            uint32_t* d = dbits + size_t(y + row) * size_t(mWidth) + size_t(x);
            const uint32_t* from = sp.bits + size_t(s.mY + row) * size_t(src->mWidth) + size_t(s.mX);
            if (partial)
                BlitKernels::AddScaledByAlpha(d, from, s.mWidth);
            else
                BlitKernels::AddPlain(d, from, s.mWidth);
        }
        return;
    }
    for (int row = 0; row < s.mHeight; ++row) {
        size_t srow = size_t(s.mY + row) * size_t(src->mWidth) + size_t(s.mX);
        uint32_t* d = dbits + size_t(y + row) * size_t(mWidth) + size_t(x);
        for (int col = 0; col < s.mWidth; ++col) {
            uint32_t p = sp.At(srow + size_t(col));
            uint32_t e = d[col];
            uint32_t sa = p >> 24;
            uint32_t sR = (p >> 16) & 0xFF, sG = (p >> 8) & 0xFF, sB = p & 0xFF;
            uint32_t ar, ag, ab;
            if (white) {
                if (partial) {
                    ar = sR * sa / 256;
                    ag = sG * sa / 256;
                    ab = sB * sa / 256;
                } else {
                    ar = sR;
                    ag = sG;
                    ab = sB;
                }
            } else if (partial) {
                ar = sR * tr * sa / 65536;
                ag = sG * tg * sa / 65536;
                ab = sa * (tb * sB / 256) / 256;
            } else {
                ar = sR * tr / 256;
                ag = sG * tg / 256;
                ab = sB * tb / 256;
            }
            d[col] = (e & 0xFF000000u) | (Sat(((e >> 16) & 0xFF) + ar) << 16) | (Sat(((e >> 8) & 0xFF) + ag) << 8) |
                Sat((e & 0xFF) + ab);
        }
    }
}

} // namespace Kivo
