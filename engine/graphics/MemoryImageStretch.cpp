// Stretched, rotated and sub-pixel blits of the software image.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/graphics/BlitKernels.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/PixelMath.h"
#include "engine/graphics/RotationWalk.h"
#include "engine/graphics/SourcePixels.h"

namespace Kivo {

using namespace PixelMath;

namespace {

Rect ClipToImage(const Rect& clip, const Image& image)
{
    return clip.Intersection(Rect(0, 0, image.mWidth, image.mHeight));
}

// Holds per-cell sums of weighted channels. StretchOutputRow reads rows of cells as plain words,
// so the four counters must stay in this order with nothing else in the struct.
struct Cell {
    uint32_t c[4]; // blue, green, red, alpha
};

inline void AddPixel(Cell& cell, uint32_t p, uint32_t w)
{
    cell.c[0] += (p & 0xFF) * w;
    cell.c[1] += ((p >> 8) & 0xFF) * w;
    cell.c[2] += ((p >> 16) & 0xFF) * w;
    cell.c[3] += (p >> 24) * w;
}

// Adds n cells of one row into another, each channel multiplied by w.
inline void AddRow(Cell* to, const Cell* from, size_t n, uint32_t w)
{
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 4; ++k)
            to[i].c[k] += from[i].c[k] * w;
}

} // namespace

bool MemoryImage::ComputeStretchSource(const Rect& s, const Rect& clip, const Rect& D, DRect& F, Rect& C)
{
    C = D.Intersection(clip);
    double rx = double(s.mWidth) / double(D.mWidth);
    double ry = double(s.mHeight) / double(D.mHeight);
    F.mX = rx * double(C.mX - D.mX) + double(s.mX);
    F.mY = ry * double(C.mY - D.mY) + double(s.mY);
    F.mWidth = double(s.mWidth) + rx * double(C.mWidth - D.mWidth);
    F.mHeight = double(s.mHeight) + ry * double(C.mHeight - D.mHeight);
    return F.mWidth > 0 && F.mHeight > 0;
}

// The draw mode is not used. A quick stretch draws only under a white tint, and a smooth stretch
// is not given the tint at all.
void MemoryImage::BlitImageStretched(Image* image, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                     const Color& color, int, bool quick)
{
    MemoryImage* src = dynamic_cast<MemoryImage*>(image);
    if (!src)
        return;
    src->mUsedAsSource = true;
    if (srcRect.mX < 0 || srcRect.mY < 0 || srcRect.mX + srcRect.mWidth > src->mWidth ||
        srcRect.mY + srcRect.mHeight > src->mHeight)
        return; // the filter's window must lie inside the source
    DRect f;
    Rect c;
    if (!ComputeStretchSource(srcRect, ClipToImage(clip, *this), destRect, f, c))
        return;
    if (c.mWidth > 0 && c.mHeight > 0) {
        if (quick) {
            if (color == Color::White)
                StretchQuick(src, f, c);
        } else {
            StretchSmooth(src, f, c);
        }
    }
    MarkBitsChanged();
}

void MemoryImage::StretchQuick(MemoryImage* src, const DRect& f, const Rect& c)
{
    uint32_t* dbits = GetPixelBits();
    SourcePixels sp(src);
    // Samples the nearest pixel, with step being source pixels per destination pixel. Columns are
    // sampled at (j + 1) steps and rows at i steps from F's corner, so f.mX = 10 and stepX = 2
    // read column 12 for j = 0. Zero-alpha samples are skipped.
    double stepX = f.mWidth / c.mWidth, stepY = f.mHeight / c.mHeight;
    int maxX = src->mWidth - 1, maxY = src->mHeight - 1;
    if (maxX < 0 || maxY < 0)
        return;
    // Source columns once per blit; positions past the source's edge are held to it.
    std::vector<int> cols(size_t(c.mWidth));
    for (int j = 0; j < c.mWidth; ++j)
        cols[size_t(j)] = std::clamp(int(f.mX + double(j + 1) * stepX), 0, maxX);
    for (int i = 0; i < c.mHeight; ++i) {
        int sy = std::clamp(int(f.mY + double(i) * stepY), 0, maxY);
        size_t srow = size_t(sy) * size_t(src->mWidth);
        uint32_t* d = dbits + size_t(c.mY + i) * size_t(mWidth) + size_t(c.mX);
        for (int j = 0; j < c.mWidth; ++j) {
            uint32_t p = sp.At(srow + size_t(cols[size_t(j)]));
            uint32_t a = p >> 24;
            if (a)
                d[j] = BlendS(d[j], p, a);
        }
    }
}

void MemoryImage::StretchSmooth(MemoryImage* src, const DRect& F, const Rect& C)
{
    // Finds the integer source window covering F and holds it inside the source; cols and rows
    // count the source pixels read.
    int sx0 = int(std::floor(F.mX)), sy0 = int(std::floor(F.mY));
    int cols = int(std::ceil(F.mX - sx0 + F.mWidth));
    int rows = int(std::ceil(F.mY - sy0 + F.mHeight));
    if (sx0 < 0)
        sx0 = 0;
    if (sy0 < 0)
        sy0 = 0;
    cols = std::min(cols, src->mWidth - sx0);
    rows = std::min(rows, src->mHeight - sy0);
    if (cols < 1 || rows < 1)
        return;
    uint32_t* dbits = GetPixelBits();
    SourcePixels sp(src);
    const int W = C.mWidth, H = C.mHeight;
    // Each row has W + 4 cells; output cells start at index 1, which is why emit passes r0 + 1.
    const size_t stride = size_t(W) + 4;
    std::vector<Cell> hbuf(size_t(rows) * stride, Cell{{0, 0, 0, 0}});

    // Horizontal pass. When enlarging, each cell's two source columns and weight are the same
    // in every row.
    struct Tap {
        int n0, n1;
        uint32_t w;
    };
    std::vector<Tap> taps;
    // When enlarging, output column i mixes source columns n and n + 1 with weights w and 257 - w,
    // held to the window. The spacing t puts the first column on F.mX and the last on F.mX +
    // F.mWidth - 1: with W = 4, F.mWidth = 2.5 and F.mX = 0, t = 0.5 and column 3 lands on 1.0,
    // putting all its weight on source column 1.
    if (double(W) > F.mWidth) {
        taps.resize(size_t(W) + 1);
        double t = W == 1 ? F.mWidth / W : (F.mWidth - 1) / (W - 1);
        int lastCol = sx0 + cols - 1;
        for (int i = 1; i <= W; ++i) {
            double p = t * (i - 1) + F.mX;
            int n = int(p);
            taps[size_t(i)] =
                Tap{std::clamp(n, sx0, lastCol), std::clamp(n + 1, sx0, lastCol), uint32_t((1 - (p - n)) * 257)};
        }
    }
    for (int r = 0; r < rows; ++r) {
        Cell* out = &hbuf[size_t(r) * stride];
        size_t srow = size_t(sy0 + r) * size_t(src->mWidth);
        if (double(W) <= F.mWidth) {
            // When reducing, each source column spans m (at most 1) of an output cell and is split
            // between cells ca and cb where a cell boundary falls, with weights in 257ths. With m
            // = 0.5, a column spanning 1.25 to 1.75 adds 128 of itself to cell 1.
            double m = double(W) / F.mWidth;
            uint32_t whole = uint32_t(m * 257);
            for (int i = 0; i < cols; ++i) {
                double a = m * (sx0 - F.mX) + 1 + m * i;
                double b = a + m;
                int ca = int(a), cb = int(b);
                uint32_t p = sp.At(srow + size_t(sx0 + i));
                if (ca == cb) {
                    AddPixel(out[ca], p, whole);
                } else {
                    AddPixel(out[ca], p, uint32_t((cb - a) * 257));
                    AddPixel(out[cb], p, uint32_t((b - cb) * 257));
                }
            }
        } else {
            for (int i = 1; i <= W; ++i) {
                const Tap& tp = taps[size_t(i)];
                AddPixel(out[i], sp.At(srow + size_t(tp.n0)), tp.w);
                AddPixel(out[i], sp.At(srow + size_t(tp.n1)), 257 - tp.w);
            }
        }
    }

    // Output: colour and alpha filtered separately, the colour weighted by the alpha itself. A
    // cell is the weighted sum of up to two rows of cells: weights w0 and w1 on rows r0 and r1.
    auto emit = [&](int i, const Cell* r0, uint32_t w0, const Cell* r1, uint32_t w1) {
        uint32_t* d = dbits + size_t(C.mY + i) * size_t(mWidth) + size_t(C.mX);
        BlitKernels::StretchOutputRow(d, reinterpret_cast<const uint32_t*>(r0 + 1), w0,
                                      reinterpret_cast<const uint32_t*>(r1 + 1), w1, W);
    };

    // Vertical pass, whole rows at once.
    if (double(H) <= F.mHeight) {
        // When reducing vertically, each horizontal row adds into one or two vbuf rows with
        // weights in 256ths, and each finished row is emitted alone.
        std::vector<Cell> vbuf((size_t(H) + 4) * stride, Cell{{0, 0, 0, 0}});
        double m = double(H) / F.mHeight;
        uint32_t whole = uint32_t(m * 256);
        for (int r = 0; r < rows; ++r) {
            double a = m * (sy0 - F.mY) + 1 + m * r;
            double b = a + m;
            int ca = int(std::floor(a)), cb = int(std::floor(b));
            const Cell* from = &hbuf[size_t(r) * stride];
            if (ca == cb) {
                AddRow(&vbuf[size_t(ca) * stride], from, stride, whole);
            } else {
                AddRow(&vbuf[size_t(ca) * stride], from, stride, uint32_t((cb - a) * 256));
                AddRow(&vbuf[size_t(cb) * stride], from, stride, uint32_t((b - cb) * 256));
            }
        }
        for (int i = 0; i < H; ++i)
            emit(i, &vbuf[size_t(i + 1) * stride], 1, &vbuf[size_t(i + 1) * stride], 0);
    } else {
        // Each output row mixes two horizontal rows; it is drawn as it is mixed.
        double t = H == 1 ? F.mHeight / H : (F.mHeight - 1) / (H - 1);
        // When enlarging vertically, rows use the same spacing as the columns, measured from the
        // fractional part of F.mY; the second row of a pair is held to the last row.
        double frac = F.mY - double(int(F.mY));
        for (int i = 1; i <= H; ++i) {
            double p = frac + t * (i - 1);
            int n = int(p);
            uint32_t w = uint32_t((1 - (p - n)) * 256);
            int n0 = std::min(n, rows - 1);
            int n1 = n0 == rows - 1 ? n0 : n0 + 1;
            emit(i - 1, &hbuf[size_t(n0) * stride], w, &hbuf[size_t(n1) * stride], 256 - w);
        }
    }
}

// Turns the four corners of the source rectangle by the angle about (cx, cy), relative to (x, y),
// and cuts their bounding box to the clip. With angle 0 the result is (x, y, width, height) cut to
// the clip.
bool MemoryImage::ComputeRotatedBounds(float x, float y, const Rect& s, const Rect& clip, double angle, DRect& bounds,
                                       float cx, float cy)
{
    float ca = float(std::cos(angle)), sa = float(std::sin(angle));
    float px[4] = {0, float(s.mWidth), 0, float(s.mWidth)};
    float py[4] = {0, 0, float(s.mHeight), float(s.mHeight)};
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        float X = x + cx + (px[i] - cx) * ca + (py[i] - cy) * sa;
        float Y = y + cy + (py[i] - cy) * ca - (px[i] - cx) * sa;
        if (i == 0 || X < minX)
            minX = X;
        if (i == 0 || X > maxX)
            maxX = X;
        if (i == 0 || Y < minY)
            minY = Y;
        if (i == 0 || Y > maxY)
            maxY = Y;
    }
    DRect raw(minX, minY, double(maxX) - double(minX), double(maxY) - double(minY));
    bounds = raw.Intersection(DRect(clip.mX, clip.mY, clip.mWidth, clip.mHeight));
    return bounds.mWidth > 0 && bounds.mHeight > 0;
}

// A sub-pixel blit is a rotated one with angle 0 about (0, 0).
void MemoryImage::BlitImageSubpixel(Image* src, float x, float y, const Rect& srcRect, const Rect& clip,
                                    const Color& color, int drawMode)
{
    BlitImageRotated(src, x, y, srcRect, clip, color, drawMode, 0.0, 0.0f, 0.0f);
}

void MemoryImage::BlitImageRotated(Image* image, float x, float y, const Rect& s, const Rect& clip, const Color& tint,
                                   int drawMode, double angle, float cx, float cy)
{
    MemoryImage* src = dynamic_cast<MemoryImage*>(image);
    if (!src)
        return;
    src->mUsedAsSource = true;
    DRect bounds;
    // The source rectangle must lie wholly inside the source.
    Rect srcRect = s.Intersection(Rect(0, 0, src->mWidth, src->mHeight));
    if (srcRect != s)
        return; // a source rectangle outside the source image cannot be sampled
    if (!ComputeRotatedBounds(x, y, s, ClipToImage(clip, *this), angle, bounds, cx, cy))
        return;
    uint32_t* dbits = GetPixelBits();
    const RotationWalk walk(src, x, y, s, bounds, angle, cx, cy, mWidth, mHeight);
    const bool white = tint == Color::White;
    const uint32_t tA = uint32_t(tint.mAlpha), tR = uint32_t(tint.mRed), tG = uint32_t(tint.mGreen),
                   tB = uint32_t(tint.mBlue);
    // The tint premultiplied by its alpha, used only by additive mode.
    const uint32_t pR = tA * tR / 255, pG = tA * tG / 255, pB = tA * tB / 255;
    RotationWalk::Row row;
    RotationWalk::Sample smp;
    for (int r = 0; r < walk.RowCount(); ++r) {
        if (!walk.GetRow(r, row))
            continue;
        uint32_t* drow = dbits + size_t(row.y) * size_t(mWidth) + size_t(row.x);
        for (int k = 0; k < row.count; ++k) {
            walk.SampleAt(row, k, smp);
            uint32_t* d = drow + k;
            uint32_t e = *d;
            if (drawMode == 0) {
                // A tint scales each sample weight by its alpha before the weights are summed.
                if (!white)
                    for (uint32_t& w : smp.w)
                        w = w * tA / 256;
                uint32_t W = smp.Weight();
                if (W == 0)
                    continue;
                uint32_t cr, cg, cb;
                if (white) {
                    cr = smp.Sum(16) / 256;
                    cg = smp.Sum(8) / 256;
                    cb = smp.Sum(0) / 256;
                } else {
                    // Tint channels add 1 so that 255 leaves the sum as it is: tR = 255 gives Sum
                    // * 256 / 65536, the same as the white case.
                    cr = smp.Sum(16) * (tR + 1) / 65536;
                    cg = (smp.Sum(8) / 256) * (tG + 1) / 256;
                    cb = (smp.Sum(0) / 256) * (tB + 1) / 256;
                }
                // A weight above 250 counts as full cover and writes an opaque pixel.
                if (W > 250) {
                    *d = 0xFF000000u | (cr << 16) | (cg << 8) | cb;
                } else {
                    uint32_t da = e >> 24;
                    // Otherwise alpha A combines both covers: da = 0 and W = 128 give A = 128,
                    // stored as 127. Each channel is the destination's alpha-scaled value under
                    // 256 - W plus 256 * c, divided by A and capped at 255, so c = 50 becomes 100.
                    uint32_t A = 256 - (256 - da) * (256 - W) / 256;
                    auto ch = [&](int shift, uint32_t c) {
                        return std::min(((((e >> shift) & 0xFF) * da / 256) * (256 - W) + 256 * c) / A, 255u);
                    };
                    *d = ((A - 1) << 24) | (ch(16, cr) << 16) | (ch(8, cg) << 8) | ch(0, cb);
                }
            } else if (drawMode == 1) {
                // Additive mode keeps the destination alpha and adds the samples, scaled by the
                // premultiplied tint unless the tint is white.
                if (smp.Weight() == 0)
                    continue;
                uint32_t ar, ag, ab;
                if (white) {
                    ar = smp.Sum(16) / 256;
                    ag = smp.Sum(8) / 256;
                    ab = smp.Sum(0) / 256;
                } else {
                    ar = (smp.Sum(16) / 256) * pR / 256;
                    ag = smp.Sum(8) * pG / 65536;
                    ab = smp.Sum(0) * pB / 65536;
                }
                *d = (e & 0xFF000000u) | (Sat(((e >> 16) & 0xFF) + ar) << 16) | (Sat(((e >> 8) & 0xFF) + ag) << 8) |
                    Sat((e & 0xFF) + ab);
            }
        }
    }
    MarkBitsChanged();
}

} // namespace Kivo
