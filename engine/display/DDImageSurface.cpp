// The surface pixel routines of DDImage: blits, fills, lines, coverage spans, stretched and
// rotated blits drawn on the locked surface in its native 16- or 32-bit format, from the source's
// premultiplied native caches and run tables.
#include "engine/display/DDImage.h"

#include "engine/display/DDInterface.h"
#include "engine/graphics/LineWalk.h"
#include "engine/graphics/RotationWalk.h"
#include "platform/surface/Surface.h"

#include <algorithm>
#include <cmath>

namespace Kivo {

using namespace plat;

namespace {

// Masks for Spread. For 565 the 6-bit green field (0x7E0) moves to bits 21–26, while red stays at
// bits 11–15 and blue at 0–4. Each field then has spare zero bits above it, so a spread value
// times a weight of at most 32, shifted right by 5, keeps every field separate. K555 does the same
// for the 555 layout.
constexpr uint32_t K565 = 0x07E0F81F, K555 = 0x03E07C1F;

// Copies the 16-bit pixel into both halves and keeps only the masked fields. For example, 565 pure
// green 0x07E0 becomes 0x07E00000.
inline uint32_t Spread(uint32_t v, uint32_t k)
{
    return (v | v << 16) & k;
}
// Undoes Spread by OR-ing the upper half back onto the lower half and keeping 16 bits. Callers
// mask with K first so the halves hold no overlapping bits.
inline uint32_t Fold(uint32_t x)
{
    return (x | x >> 16) & 0xFFFF;
}

// F565 and F555 are the two 16-bit layouts recognised by their green mask; any other 16-bit layout
// is G16, which only takes the per-mask paths.
enum class Fmt { F565, F555, G16, F32, None };

// The destination as a locked surface describes it, with the driver's channel tables.
struct Dest {
    uint8_t* base;
    int pitch, width, height;
    Fmt fmt;
    // The Spread mask for the packed 16-bit formats; it stays zero for F32 and G16.
    uint32_t K = 0;
    uint32_t M[3];  // red, green, blue masks
    int S[3], N[3]; // shifts and widths
    // The driver's saturation tables, one per field, indexed by the sum of two field values
    // already shifted to bit 0.
    const int32_t* T[3];
    // Chooses 32- or 16-bit access in Get and Put; every format other than F32 is stored as 16
    // bits.
    bool is32;

    // The format is chosen in order: 32 bits first, then 16 bits with green mask 0x7E0 (565) or
    // 0x3E0 (555), else G16. Any other depth becomes None, which BeginRoutine never lets through.
    Dest(const SurfaceDesc& d, const DDInterface& nd, int w, int h)
        : base(static_cast<uint8_t*>(d.surface)), pitch(d.pitch), width(w), height(h), is32(d.pixelFormat.bits == 32)
    {
        const plat::PixelFormat& pf = d.pixelFormat;
        M[0] = pf.redMask;
        M[1] = pf.greenMask;
        M[2] = pf.blueMask;
        S[0] = nd.mRedShift;
        S[1] = nd.mGreenShift;
        S[2] = nd.mBlueShift;
        N[0] = nd.mRedBits;
        N[1] = nd.mGreenBits;
        N[2] = nd.mBlueBits;
        T[0] = nd.mRedAddTable;
        T[1] = nd.mGreenAddTable;
        T[2] = nd.mBlueAddTable;
        if (pf.bits == 32)
            fmt = Fmt::F32;
        else if (pf.bits != 16)
            fmt = Fmt::None;
        else if (pf.greenMask == 0x7E0)
            fmt = Fmt::F565, K = K565;
        else if (pf.greenMask == 0x3E0)
            fmt = Fmt::F555, K = K555;
        else
            fmt = Fmt::G16;
    }
    uint32_t Get(int x, int y) const
    {
        // Rows are stepped by pitch in bytes, which can exceed width times pixel size; x is in
        // pixels.
        const uint8_t* p = base + size_t(y) * pitch;
        return is32 ? reinterpret_cast<const uint32_t*>(p)[x] : reinterpret_cast<const uint16_t*>(p)[x];
    }
    void Put(int x, int y, uint32_t v) const
    {
        uint8_t* p = base + size_t(y) * pitch;
        if (is32)
            reinterpret_cast<uint32_t*>(p)[x] = v;
        else
            reinterpret_cast<uint16_t*>(p)[x] = uint16_t(v);
    }
    bool Packed16() const { return fmt == Fmt::F565 || fmt == Fmt::F555; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // Every field of dst kept by (256 - w) / 256, each truncated on its own.
    uint32_t Keep(uint32_t dst, uint32_t w) const
    {
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c)
            out += (dst & M[c]) * (256 - w) >> 8 & M[c];
        return out;
    }
    // Adds the per-field values f (already shifted down) to the pixel at (x, y), saturating.
    void AddAt(int x, int y, const uint32_t f[3]) const
    {
        Put(x, y, AddFields(Get(x, y), [&](int i) { return f[i]; }));
    }
    // Saturating add of per-field values (already shifted down) onto dst.
    template <class Add> uint32_t AddFields(uint32_t dst, Add add) const
    {
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c)
            out |= uint32_t(T[c][((dst & M[c]) >> S[c]) + add(c)]) << S[c];
        return out;
    }
};

// A fill or line colour: alpha and the three channels.
struct Paint {
    // Straight (not premultiplied) alpha and red, green, blue channels, each 0..255.
    uint32_t a, c[3];
    explicit Paint(const Color& col)
        : a(uint32_t(col.mAlpha)), c{uint32_t(col.mRed), uint32_t(col.mGreen), uint32_t(col.mBlue)}
    {
    }
    // What an additive fill or line adds to each field: the colour scaled by its alpha, narrowed
    // to the field.
    void AddedFields(const struct Dest& d, uint32_t f[3]) const;
    // The colour in the surface format without rounding.
    uint32_t Truncated(const struct Dest& d) const;
};

// Draw colour: tint premultiplied by its alpha and the colour class.
struct Tint {
    bool white, grey;
    // p holds the channels premultiplied by alpha (c * a / 255); v is the shared level used when
    // grey.
    uint32_t a, c[3], p[3], v;
    explicit Tint(const Color& col)
    {
        // White is tested on the whole colour, alpha included, so a translucent white falls into
        // the tinted paths.
        white = col == Color::White;
        a = uint32_t(col.mAlpha);
        c[0] = uint32_t(col.mRed);
        c[1] = uint32_t(col.mGreen);
        c[2] = uint32_t(col.mBlue);
        for (int i = 0; i < 3; ++i)
            p[i] = c[i] * a / 255;
        // Grey is decided after premultiplying, so one multiplier v can scale all three fields at
        // once.
        grey = !white && p[0] == p[1] && p[1] == p[2];
        v = p[0];
    }
};

// Entry n of the source's native cache for source pixel i.
struct Entries {
    // With a palette form, native is indexed through indices; otherwise it is indexed by pixel
    // position directly.
    const uint32_t* native = nullptr;
    const uint8_t* indices = nullptr;
    uint32_t At(size_t i) const { return indices ? native[indices[i]] : native[i]; }
};

void Paint::AddedFields(const Dest& d, uint32_t f[3]) const
{
    for (int i = 0; i < 3; ++i)
        f[i] = (a * c[i] / 255) >> (8 - d.N[i]);
}

uint32_t Paint::Truncated(const Dest& d) const
{
    uint32_t col = 0;
    for (int i = 0; i < 3; ++i)
        col |= d.M[i] * c[i] >> 8 & d.M[i];
    return col;
}

Entries NativeEntries(MemoryImage* src, const DDInterface* nd)
{
    // Pairs the source's native cache for this driver with its index array, so that At maps each
    // pixel through the palette when there is one.
    Entries e;
    e.native = src->GetNativeAlphaBits(nd);
    e.indices = src->HasPaletteForm() ? src->mColorIndices : nullptr;
    return e;
}

bool SourceRectInside(const MemoryImage* src, const Rect& r)
{
    // Rejects empty rectangles and any rectangle reaching outside the source, so the blits below
    // can index the source without clamping.
    return r.mX >= 0 && r.mY >= 0 && r.mWidth > 0 && r.mHeight > 0 && r.mX + r.mWidth <= src->GetWidth() &&
        r.mY + r.mHeight <= src->GetHeight();
}

// Normal blend of one native entry n (alpha a) under the tint.
uint32_t BlendCached(const Dest& d, const Tint& t, uint32_t dst, uint32_t n)
{
    // The top byte of a native entry is its alpha; the colour bits below it are already
    // premultiplied, so the blends only scale the destination.
    const uint32_t a = n >> 24;
    const bool opaque = a == 255 && t.a == 255;
    if (t.white) {
        // Opaque under an opaque white tint: the entry replaces the pixel unchanged.
        if (opaque)
            return d.is32 ? n : (n & 0xFFFF);
        switch (d.fmt) {
        case Fmt::F565:
        // The weight (256 - a) >> 3 lies in 0..32 and fits the Spread gaps. For example, a = 0
        // gives 32, which keeps dst whole before n is added.
        case Fmt::F555: return (Fold(Spread(dst, d.K) * ((256 - a) >> 3) >> 5 & d.K) + n) & 0xFFFF;
        case Fmt::F32:
            return ((dst & 0xFF00FF) * (256 - a) >> 8 & 0xFF00FF) + ((dst & 0xFF00) * (256 - a) >> 8 & 0xFF00) + n;
        default: return (d.Keep(dst, a) + n) & 0xFFFF;
        }
    }
    // The destination keeps 256 minus the source alpha scaled by the tint alpha. For example, a =
    // 255 and t.a = 128 gives w = 128.
    const uint32_t w = 256 - a * t.a / 255;
    if (t.grey && d.fmt != Fmt::G16) {
        const uint32_t v = t.v;
        if (d.Packed16()) {
            if (opaque)
                return Fold(Spread(n, d.K) * (v >> 3) >> 5 & d.K);
            return Fold((Spread(n, d.K) * (v >> 3) + Spread(dst, d.K) * (w >> 3)) >> 5 & d.K);
        }
        if (opaque)
            return (v * (n & 0xFF00FF) >> 8 & 0xFF00FF) | ((n & 0xFF00) * v >> 8 & 0xFF00);
        return (((dst & 0xFF00FF) * w + (n & 0xFF00FF) * v) >> 8 & 0xFF00FF) |
            (((dst & 0xFF00) * w + (n & 0xFF00) * v) >> 8 & 0xFF00);
    }
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
        out |= opaque ? ((n & d.M[c]) * t.p[c] >> 8 & d.M[c])
                      : (((dst & d.M[c]) * w + (n & d.M[c]) * t.p[c]) >> 8 & d.M[c]);
    return out;
}

uint32_t AddCached(const Dest& d, const Tint& t, uint32_t dst, uint32_t n)
{
    if (t.white)
        return d.AddFields(dst, [&](int c) { return (n & d.M[c]) >> d.S[c]; });
    return d.AddFields(dst, [&](int c) { return (t.p[c] * ((n & d.M[c]) >> d.S[c])) / 256; });
}

} // namespace

template <class Body> void DDImage::RunRoutine(bool testNoAccess, Body&& body)
{
    // When BeginRoutine fails the body never runs and no surface access is left open.
    if (!BeginRoutine(testNoAccess))
        return;
    body(Dest(mLockDesc, *mDDInterface, mWidth, mHeight));
    EndSurfaceAccess();
}

bool DDImage::BeginRoutine(bool testNoAccess)
{
    // Callers that pass true refuse surfaces marked as not software-accessible, such as a
    // video-memory screen image.
    if (testNoAccess && mNoSoftwareAccess)
        return false;
    if (!EnsureSurface() || !BeginSurfaceAccess())
        return false;
    const uint32_t bits = mLockDesc.pixelFormat.bits;
    // Only 16- and 32-bit layouts are drawn; the access just begun is ended before refusing.
    if (bits != 16 && bits != 32) {
        EndSurfaceAccess();
        return false;
    }
    mRoutineDrew = true;
    return true;
}

// ---- fills ----

void DDImage::SurfaceFillRect(const Rect& rect, const Color& color)
{
    RunRoutine(true, [&](const Dest& d) {
        const Paint paint(color);
        const uint32_t a = paint.a;
        const uint32_t* c = paint.c;
        // The source colour is computed once per fill. Opaque 16-bit uses c + 1, so c = 255 fills
        // the whole field: 0xF800 * 256 >> 8 = 0xF800.
        uint32_t s = 0;
        for (int i = 0; i < 3; ++i) {
            if (a == 255)
                s += d.is32 ? (d.M[i] * c[i] >> 8 & d.M[i]) : (d.M[i] * (c[i] + 1) >> 8 & d.M[i]);
            else
                s += d.M[i] * (((a * c[i] + (d.is32 ? 127 : 128)) >> 8) + 1) >> 8 & d.M[i];
        }
        for (int y = rect.mY; y < rect.mY + rect.mHeight; ++y)
            for (int x = rect.mX; x < rect.mX + rect.mWidth; ++x) {
                // An opaque fill writes without reading the destination.
                if (a == 255) {
                    d.Put(x, y, s);
                    continue;
                }
                const uint32_t dst = d.Get(x, y);
                uint32_t keep = 0;
                for (int i = 0; i < 3; ++i)
                    keep += ((dst & d.M[i]) * (256 - a) + (d.is32 ? 0 : d.M[i])) >> 8 & d.M[i];
                d.Put(x, y, s + keep);
            }
    });
}

void DDImage::SurfaceFillRectAdditive(const Rect& rect, const Color& color)
{
    RunRoutine(true, [&](const Dest& d) {
        const Paint paint(color);
        uint32_t f[3];
        // The added field values are the same for every pixel, so they are computed once outside
        // the loop.
        paint.AddedFields(d, f);
        for (int y = rect.mY; y < rect.mY + rect.mHeight; ++y)
            for (int x = rect.mX; x < rect.mX + rect.mWidth; ++x)
                d.AddAt(x, y, f);
    });
}

void DDImage::SurfaceCoverage(const PixelSpan* spans, int count, const Color& color, const uint8_t* coverage,
                              int originX, int originY, int pitch)
{
    RunRoutine(false, [&](const Dest& d) {
        const Paint paint(color);
        const uint32_t a = paint.a;
        const uint32_t col = paint.Truncated(d);
        for (int s = 0; s < count; ++s) {
            const PixelSpan& sp = spans[s];
            for (int i = 0; i < sp.mWidth; ++i) {
                const int x = sp.mX + i;
                // The coverage buffer is addressed relative to its own origin, with pitch bytes
                // per row.
                const uint32_t k = coverage[ptrdiff_t(sp.mY - originY) * pitch + (x - originX)];
                // Combines coverage with alpha. For example, k = 255 and a = 255 gives 256 * 255
                // >> 8 = 255; k = 0 gives 0, and that pixel is skipped.
                const uint32_t D = ((k + 1) * a) >> 8;
                if (D == 0)
                    continue;
                const uint32_t dst = d.Get(x, sp.mY);
                uint32_t out = 0;
                for (int ch = 0; ch < 3; ++ch)
                    out += ((col & d.M[ch]) * D + (dst & d.M[ch]) * (256 - D)) >> 8 & d.M[ch];
                d.Put(x, sp.mY, out);
            }
        }
    });
}

// ---- lines ----

void DDImage::SurfaceDrawLine(double x1, double y1, double x2, double y2, const Color& color)
{
    RunRoutine(true, [&](const Dest& d) {
        const Paint paint(color);
        const uint32_t a = paint.a;
        const uint32_t* c = paint.c;
        uint32_t col = 0;
        for (int i = 0; i < 3; ++i)
            col += (d.M[i] * (a == 255 ? c[i] : ((a * c[i] + 128) >> 8)) + (d.M[i] >> 1)) >> 8 & d.M[i];
        LineWalk::Plain(x1, y1, x2, y2, false, [&](int x, int y) {
            if (!d.Inside(x, y))
                return;
            if (a == 255) {
                d.Put(x, y, col);
                return;
            }
            const uint32_t dst = d.Get(x, y);
            // out starts from the premultiplied colour, and each field of the destination is added
            // scaled by (256 - a).
            uint32_t out = col;
            for (int i = 0; i < 3; ++i)
                out += ((d.M[i] >> 1) + (dst & d.M[i]) * (256 - a)) >> 8 & d.M[i];
            d.Put(x, y, out);
        });
    });
}

void DDImage::SurfaceDrawLineAdditive(double x1, double y1, double x2, double y2, const Color& color)
{
    RunRoutine(true, [&](const Dest& d) {
        const Paint paint(color);
        uint32_t f[3];
        paint.AddedFields(d, f);
        LineWalk::Plain(x1, y1, x2, y2, false, [&](int x, int y) {
            if (d.Inside(x, y))
                d.AddAt(x, y, f);
        });
    });
}

void DDImage::SurfaceDrawLineAA(double x1, double y1, double x2, double y2, const Color& color)
{
    RunRoutine(false, [&](const Dest& d) {
        const Paint paint(color);
        const uint32_t a = paint.a;
        const uint32_t col = paint.Truncated(d);
        // The Spread mask is picked from the 16-bit layout and is only used by the 16-bit branch
        // of plot.
        const uint32_t K = d.fmt == Fmt::F555 ? K555 : K565;
        auto plot = [&](int x, int y, uint32_t w) {
            if (!d.Inside(x, y))
                return;
            // The walk's coverage w is scaled by alpha. For example, w = 200 and a = 127 gives 200
            // * 128 >> 8 = 100.
            if (a != 255)
                w = (w * (a + 1)) >> 8;
            const uint32_t dst = d.Get(x, y);
            if (d.is32) {
                uint32_t out = 0;
                for (int sh = 0; sh < 24; sh += 8)
                    out |= (((dst >> sh & 0xFF) * (256 - w) + (col >> sh & 0xFF) * w) >> 8) << sh;
                d.Put(x, y, out);
            } else {
                d.Put(x, y,
                      Fold((w >> 3) * Spread(col, K) >> 5 & K) + Fold(Spread(dst, K) * ((256 - w) >> 3) >> 5 & K));
            }
        };
        LineWalk::Antialiased(x1, y1, x2, y2, plot);
    });
}

void DDImage::SurfaceDrawLineAAAdditive(double, double, double, double, const Color&)
{
    // Additive anti-aliased lines are not drawn, as in software.
}

// ---- blits ----

void DDImage::SurfaceBlt(Image* src, int x, int y, const Rect& srcRect, const Color& color)
{
    MemoryImage* s = dynamic_cast<MemoryImage*>(src);
    if (!s)
        return;
    s->mUsedAsSource = true;
    s->UpdateAlphaFlags();
    DDImage* sd = dynamic_cast<DDImage*>(src);
    const bool white = color == Color::White;
    const bool sourceSurface = sd && sd->mSurface;
    // Volatile sources with no surface of their own are blended straight from their 32-bit pixels
    // when the destination is writable and the colour is white.
    if (s->mIsVolatile && !sourceSurface && !mNoSoftwareAccess && white)
        SurfaceBltVolatile(s, x, y, srcRect);
    else if (s->mHasAlpha || !white)
        SurfaceBltCached(s, x, y, srcRect, color, false);
    else if (sourceSurface && !(!mInVideoMemory && sd->mInVideoMemory))
        DirectDrawCopy(sd, SurfaceRect{x, y, x + srcRect.mWidth, y + srcRect.mHeight},
                       SurfaceRect{srcRect.mX, srcRect.mY, srcRect.mX + srcRect.mWidth, srcRect.mY + srcRect.mHeight});
    else
        SurfaceBltPlain(s, x, y, srcRect);
}

void DDImage::SurfaceBltAdditive(Image* src, int x, int y, const Rect& srcRect, const Color& color)
{
    if (MemoryImage* s = dynamic_cast<MemoryImage*>(src))
        SurfaceBltAdd(s, x, y, srcRect, color, false);
}

void DDImage::SurfaceBltMirror(Image* src, int x, int y, const Rect& srcRect, const Color& color)
{
    if (MemoryImage* s = dynamic_cast<MemoryImage*>(src)) {
        s->UpdateAlphaFlags();
        SurfaceBltCached(s, x, y, srcRect, color, true);
    }
}

void DDImage::SurfaceBltMirrorAdditive(Image* src, int x, int y, const Rect& srcRect, const Color& color)
{
    if (MemoryImage* s = dynamic_cast<MemoryImage*>(src))
        SurfaceBltAdd(s, x, y, srcRect, color, true);
}

template <class Skip, class Op>
void DDImage::BlitRuns(MemoryImage* src, int x, int y, const Rect& r, const uint8_t* runs, bool mirror, Skip skip,
                       Op op)
{
    // No lock is taken here: callers must have called BeginRoutine first and must end the access
    // afterwards.
    const Dest d(mLockDesc, *mDDInterface, mWidth, mHeight);
    const Entries e = NativeEntries(src, mDDInterface);
    const size_t sw = size_t(src->GetWidth());
    for (int row = 0; row < r.mHeight; ++row) {
        const size_t line = size_t(r.mY + row) * sw + size_t(r.mX);
        const int dy = y + row;
        for (int k = 0; k < r.mWidth;) {
            // The runs table holds a run length per source pixel. A zero is read as 1 so the loop
            // always advances, and a run is cut at the rectangle's edge.
            const int L = std::min<int>(std::max<int>(runs[line + k], 1), r.mWidth - k);
            // The skip test looks only at a run's first pixel and decides for the whole run.
            if (!skip(e.At(line + k))) {
                for (int i = k; i < k + L; ++i) {
                    // When mirrored, source column i lands at the opposite end of the destination
                    // span.
                    const int dx = mirror ? x + r.mWidth - 1 - i : x + i;
                    d.Put(dx, dy, op(d, d.Get(dx, dy), e.At(line + i)));
                }
            }
            k += L;
        }
    }
}

void DDImage::SurfaceBltCached(MemoryImage* src, int x, int y, const Rect& r, const Color& color, bool mirror)
{
    src->mUsedAsSource = true;
    if (!SourceRectInside(src, r) || !BeginRoutine(true))
        return;
    const Tint t(color);
    src->GetNativeAlphaBits(mDDInterface);
    // Transparent runs are skipped whole.
    BlitRuns(
        src, x, y, r, src->GetRLAlphaRuns(), mirror, [](uint32_t n) { return n < 0x01000000; },
        [&](const Dest& d, uint32_t dst, uint32_t n) { return BlendCached(d, t, dst, n); });
    EndSurfaceAccess();
}

void DDImage::SurfaceBltAdd(MemoryImage* src, int x, int y, const Rect& r, const Color& color, bool mirror)
{
    src->mUsedAsSource = true;
    src->UpdateAlphaFlags();
    if (!SourceRectInside(src, r) || !BeginRoutine(true))
        return;
    const Tint t(color);
    src->GetNativeAlphaBits(mDDInterface);
    // Black runs add nothing.
    BlitRuns(
        src, x, y, r, src->GetRLAdditiveRuns(mDDInterface), mirror, [](uint32_t n) { return (n & 0xFFFFFF) == 0; },
        [&](const Dest& d, uint32_t dst, uint32_t n) { return AddCached(d, t, dst, n); });
    EndSurfaceAccess();
}

void DDImage::SurfaceBltPlain(MemoryImage* src, int x, int y, const Rect& r)
{
    src->mUsedAsSource = true;
    if (!SourceRectInside(src, r))
        return;
    RunRoutine(true, [&](const Dest& d) {
        const Entries e = NativeEntries(src, mDDInterface);
        const bool keyed = src->mHasTrans;
        const size_t sw = size_t(src->GetWidth());
        for (int row = 0; row < r.mHeight; ++row) {
            const size_t line = size_t(r.mY + row) * sw + size_t(r.mX);
            for (int i = 0; i < r.mWidth; ++i) {
                const uint32_t n = e.At(line + i);
                // For keyed sources, entries whose alpha byte is zero are left undrawn.
                if (keyed && n <= 0xFFFFFF)
                    continue;
                d.Put(x + i, y + row, d.is32 ? n : (n & 0xFFFF));
            }
        }
    });
}

void DDImage::SurfaceBltVolatile(MemoryImage* src, int x, int y, const Rect& r)
{
    src->mUsedAsSource = true;
    if (!SourceRectInside(src, r))
        return;
    RunRoutine(true, [&](const Dest& d) {
        // Reads the source's 32-bit ARGB pixels, or its colour table through the indices, instead
        // of the native cache.
        const uint32_t* bits = src->HasPaletteForm() ? nullptr : src->GetPixelBits();
        const size_t sw = size_t(src->GetWidth());
        const bool standard = gStandardChannelOrder;
        for (int row = 0; row < r.mHeight; ++row) {
            const size_t line = size_t(r.mY + row) * sw + size_t(r.mX);
            for (int i = 0; i < r.mWidth; ++i) {
                const uint32_t p = bits ? bits[line + i] : src->mColorTable[src->mColorIndices[line + i]];
                const uint32_t a = p >> 24;
                const uint32_t dst = d.Get(x + i, y + row);
                uint32_t out = 0;
                if (standard && d.fmt == Fmt::F565) {
                    const uint32_t dd = Spread(dst, K565);
                    // Packs the ARGB pixel straight into spread 565: the top 6 green bits go to
                    // 21–26, the top 5 red bits to 11–15, and the top 5 blue bits to 0–4.
                    const uint32_t s = ((p & 0xFC00) << 11) + ((p >> 3) & 0x1F) + ((p >> 8) & 0xF800);
                    // p >> 27 is the alpha's top 5 bits (0..31). The result moves dd toward s by
                    // that many 32nds, and the unsigned wrap of s - dd cancels under the mask.
                    out = Fold((dd + (((s - dd) * (p >> 27)) >> 5)) & K565);
                } else if (standard && d.fmt == Fmt::F555) {
                    const uint32_t dd = Spread(dst, K555);
                    const uint32_t s = ((p >> 3) & 0x1F) + ((p >> 9) & 0x7C00) + ((p & 0xF800) << 10);
                    out = Fold((dd + (((s - dd) * (p >> 27)) >> 5)) & K555);
                } else if (standard && d.fmt == Fmt::F32) {
                    // Red and blue are interpolated together under 0xFF00FF and green under
                    // 0xFF00, each masked so wrapped differences drop out.
                    for (uint32_t m : {0xFF00FFu, 0xFF00u})
                        out |= ((dst & m) + ((((p & m) - (dst & m)) * a) >> 8)) & m;
                } else {
                    const uint32_t pc[3] = {p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF};
                    for (int c = 0; c < 3; ++c) {
                        const uint32_t M = d.M[c];
                        // The general path works per mask with rounding by half the mask, for
                        // orders and layouts without a fast path.
                        out += d.is32 ? ((dst & M) * (256 - a) + M * ((pc[c] * a) >> 8) + (M >> 1)) >> 8 & M
                                      : ((dst & M) * (256 - a) + ((pc[c] * a * M) >> 8) + (M >> 1)) >> 8 & M;
                    }
                }
                d.Put(x + i, y + row, out);
            }
        }
    });
}

void DDImage::SurfaceStretch(MemoryImage* src, const DRect& f, const Rect& dest, const Color& color, int drawMode,
                             bool mirror)
{
    src->mUsedAsSource = true;
    src->UpdateAlphaFlags();
    if (dest.mWidth <= 0 || dest.mHeight <= 0)
        return;
    RunRoutine(false, [&](const Dest& d) {
        const Tint t(color);
        const Entries e = NativeEntries(src, mDDInterface);
        const int sw = src->GetWidth(), sh = src->GetHeight();
        // Source steps are 16.16 fixed point. For example, a 50-pixel source span over 100
        // destination pixels gives stepX = 32768, so each source column is used twice.
        const int32_t X0 = int32_t(f.mX * 65536), stepX = int32_t(f.mWidth * 65536 / dest.mWidth);
        int32_t Y = int32_t(f.mY * 65536);
        const int32_t stepY = int32_t(f.mHeight * 65536 / dest.mHeight);
        for (int row = 0; row < dest.mHeight; ++row, Y += stepY) {
            // Clamping keeps rounding at the far edge inside the source.
            const int sy = std::clamp(Y >> 16, 0, sh - 1);
            int32_t X = X0;
            for (int i = 0; i < dest.mWidth; ++i, X += stepX) {
                const int sx = std::clamp(X >> 16, 0, sw - 1);
                const uint32_t n = e.At(size_t(sy) * sw + sx);
                const uint32_t a = n >> 24;
                const int dx = mirror ? dest.mX + dest.mWidth - 1 - i : dest.mX + i, dy = dest.mY + row;
                const uint32_t dst = d.Get(dx, dy);
                uint32_t out = dst;
                // drawMode 0 blends normally; any other value adds.
                if (drawMode == 0) {
                    if (t.white) {
                        // Entries with zero alpha leave the destination as it was.
                        if (n > 0xFFFFFF) {
                            out = n + d.Keep(dst, a);
                            if (!d.is32)
                                out &= 0xFFFF;
                        }
                    } else {
                        const uint32_t w = a * t.a / 255;
                        if (w > 0) {
                            out = 0;
                            for (int c = 0; c < 3; ++c)
                                out += ((dst & d.M[c]) * (256 - w) + (n & d.M[c]) * t.p[c]) >> 8 & d.M[c];
                        }
                    }
                } else if (n != 0) {
                    out = t.white ? AddCached(d, t, dst, n)
                                  : d.AddFields(dst, [&](int c) { return ((n & d.M[c]) >> d.S[c]) * t.p[c] / 256; });
                }
                d.Put(dx, dy, out);
            }
        }
    });
}

void DDImage::SurfaceRotated(MemoryImage* src, float x, float y, const Rect& srcRect, const Rect& clip,
                             const Color& color, int drawMode, double angle, float centerX, float centerY)
{
    DRect bounds;
    // Nothing is drawn when the source rectangle is outside the source or the rotated bounds miss
    // the clip cut to the image.
    if (!SourceRectInside(src, srcRect) ||
        !ComputeRotatedBounds(x, y, srcRect, clip.Intersection(Rect(0, 0, mWidth, mHeight)), angle, bounds, centerX,
                              centerY))
        return;
    src->mUsedAsSource = true;
    src->UpdateAlphaFlags();
    RunRoutine(false, [&](const Dest& d) {
        const Tint t(color);
        const RotationWalk walk(src, x, y, srcRect, bounds, angle, centerX, centerY, mWidth, mHeight);
        const bool standard = gStandardChannelOrder;
        // Adding one lets a channel of 255 scale by 256, so a full channel passes its sum
        // unchanged.
        const uint32_t tc[3] = {t.c[0] + 1, t.c[1] + 1, t.c[2] + 1};
        RotationWalk::Row row;
        RotationWalk::Sample smp;
        for (int r = 0; r < walk.RowCount(); ++r) {
            if (!walk.GetRow(r, row))
                continue;
            for (int k = 0; k < row.count; ++k) {
                walk.SampleAt(row, k, smp);
                const int X = row.x + k;
                const uint32_t dst = d.Get(X, row.y);
                uint32_t out;
                if (drawMode != 0) {
                    const uint32_t sc[3] = {smp.Sum(16), smp.Sum(8), smp.Sum(0)};
                    const uint32_t add[3] = {((sc[0] >> (16 - d.N[0])) * t.p[0]) >> 8,
                                             (sc[1] * t.p[1]) >> (24 - d.N[1]), (sc[2] * t.p[2]) >> (24 - d.N[2])};
                    out = d.AddFields(dst, [&](int c) { return add[c]; });
                } else if (t.white) {
                    const uint32_t W = smp.Weight();
                    const uint32_t sR = smp.Sum(16), sG = smp.Sum(8), sB = smp.Sum(0);
                    if (standard && d.Packed16()) {
                        const uint32_t in = d.fmt == Fmt::F565 ? (sR >> 11) << 11 | (sG >> 10) << 5 | (sB >> 11)
                                                               : (sR >> 11) << 10 | (sG >> 11) << 5 | (sB >> 11);
                        // W is scaled to 32nds, rounded up, to weight the kept destination.
                        out = Fold((Spread(dst, d.K) * (32 - (W + 7) / 8) >> 5 & d.K) + Spread(in, d.K));
                    } else if (standard && d.fmt == Fmt::F32) {
                        // The red-blue pair and green kept at once.
                        out = ((sR >> 8) << 16 | (sG >> 8) << 8 | (sB >> 8)) +
                            ((dst & 0xFF00FF) * (256 - W) >> 8 & 0xFF00FF) + ((dst & 0xFF00) * (256 - W) >> 8 & 0xFF00);
                    } else {
                        const uint32_t sc[3] = {sR, sG, sB};
                        out = d.Keep(dst, W);
                        for (int c = 0; c < 3; ++c)
                            out += (sc[c] >> (16 - d.N[c])) << d.S[c];
                    }
                } else {
                    // The tint's alpha scales every sample weight before the sums and the kept
                    // weight are taken.
                    for (uint32_t& w : smp.w)
                        w = (w * t.a) >> 8;
                    const uint32_t sc[3] = {smp.Sum(16), smp.Sum(8), smp.Sum(0)};
                    out = d.Keep(dst, smp.Weight());
                    for (int c = 0; c < 2; ++c)
                        out += ((sc[c] * tc[c]) >> (24 - d.N[c])) << d.S[c];
                    out += (((sc[2] >> 8) * tc[2]) >> (16 - d.N[2])) << d.S[2];
                }
                d.Put(X, row.y, out);
            }
        }
    });
}

} // namespace Kivo
