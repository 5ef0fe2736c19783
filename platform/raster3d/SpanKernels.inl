// The span kernels written once over a vector type V, included by each instruction set's
// translation unit inside a namespace of its own (so no function is shared between units built
// for different processors; nothing here may call an inline function of another header).
// V supplies: R, N (pixels a register), Load, Store, Set1, And, Or, Xor, Lo8/Hi8 (bytes of the low
// or high pixels to 16-bit lanes, in V's lane order) and Pack16 (their inverse, saturating),
// Add16, Sub16, Mul16, MAdd16 (signed 16-bit pairs multiplied and summed into 32 bits), Srl16,
// Sll32, Srl32, Add32, AddSat8, AlphaLanes (each pixel's alpha in its four 16-bit lanes),
// AllAlpha, Gather (the 32-bit texels of a row at N columns), Dup32Lo/Dup32Hi (32-bit words
// doubled in Lo8/Hi8 order), Widen16Lo/Hi (16-bit pairs to 32-bit), PackS32, LoadU16 (N 16-bit
// values widened), Store16 (a Lo8/Hi8 pair of 16-bit pixels in pixel order), PackNatural (two
// registers of 16-bit pixels in pixel order to bytes) and SpreadPairs<H> (of N words, one a
// pixel, those of the pixels of the H-th of two registers of 16-bit pixels in pixel order, each
// over the 32-bit lanes its pixel takes in Widen16Lo, then in Widen16Hi). For doubles: D, ND,
// LoadD, SetD, AddD, SubD, MulD, MinD, MaxD, AndD, GreaterD, Trunc (towards 0, below 2^31 in
// size), RoundToFloat, StoreInts and StoreWeights (whole values as 32-bit integers, the latter in
// both halves).
//
// The arithmetic: x * k / 255 rounded is (t + (t >> 8)) >> 8 with t = x * k + 128, which equals
// (x * k + 127) / 255 for every pair of bytes; a blend's two scaled parts are added with the
// saturation of the per-pixel code.

namespace {

using R = V::R;
constexpr int N = V::N;

inline R Scale(R c, R k)
{
    const R t = V::Add16(V::Mul16(c, k), V::Set1(0x00800080u));
    return V::Srl16<8>(V::Add16(t, V::Srl16<8>(t)));
}

template <bool White> inline R Modulate(R s, R k16)
{
    if constexpr (White)
        return s;
    else
        return V::Pack16(Scale(V::Lo8(s), k16), Scale(V::Hi8(s), k16));
}

// The destination is read only where it counts: an opaque source covers it.
template <int B> inline R BlendPixels(R s, const uint32_t* dst)
{
    const R rgb = V::Set1(0x00FFFFFFu);
    if constexpr (B == kSpanAdd) {
        return V::And(V::AddSat8(s, V::Load(dst)), rgb);
    } else {
        if (V::AllAlpha(s, 0xFF000000u))
            return V::And(B == kSpanOver ? s : V::AddSat8(s, V::Load(dst)), rgb);
        const R d = V::Load(dst);
        if (V::AllAlpha(s, 0))
            return V::And(d, rgb);
        const R sl = V::Lo8(s), sh = V::Hi8(s);
        const R al = V::AlphaLanes(sl), ah = V::AlphaLanes(sh);
        if constexpr (B == kSpanOver) {
            const R c255 = V::Set1(0x00FF00FFu);
            const R lo = V::Add16(Scale(sl, al), Scale(V::Lo8(d), V::Sub16(c255, al)));
            const R hi = V::Add16(Scale(sh, ah), Scale(V::Hi8(d), V::Sub16(c255, ah)));
            return V::And(V::Pack16(lo, hi), rgb);
        } else {
            return V::And(V::AddSat8(V::Pack16(Scale(sl, al), Scale(sh, ah)), d), rgb);
        }
    }
}

// Whole registers over the run, then the last few pixels through a register-sized copy;
// source(i) gives the source pixels from i on.
template <class Source, class Op> inline void EachPixels(uint32_t* dst, int n, Source source, Op op)
{
    int i = 0;
    for (; i + N <= n; i += N)
        V::Store(dst + i, op(source(i), dst + i));
    if (i < n) {
        uint32_t d[N] = {};
        std::memcpy(d, dst + i, size_t(n - i) * 4);
        V::Store(d, op(source(i), d));
        std::memcpy(dst + i, d, size_t(n - i) * 4);
    }
}

template <int B, bool White> void BlendSpan(uint32_t* dst, const uint32_t* src, int n, uint32_t diffuse)
{
    if constexpr (B == kSpanOver && White) {
        // Opaque texels, the common case, are copied four registers at a time.
        const R rgb = V::Set1(0x00FFFFFFu);
        for (; n >= 4 * N; n -= 4 * N, dst += 4 * N, src += 4 * N) {
            const R s0 = V::Load(src), s1 = V::Load(src + N), s2 = V::Load(src + 2 * N), s3 = V::Load(src + 3 * N);
            const bool opaque = V::AllAlpha(V::And(V::And(s0, s1), V::And(s2, s3)), 0xFF000000u);
            V::Store(dst, opaque ? V::And(s0, rgb) : BlendPixels<B>(s0, dst));
            V::Store(dst + N, opaque ? V::And(s1, rgb) : BlendPixels<B>(s1, dst + N));
            V::Store(dst + 2 * N, opaque ? V::And(s2, rgb) : BlendPixels<B>(s2, dst + 2 * N));
            V::Store(dst + 3 * N, opaque ? V::And(s3, rgb) : BlendPixels<B>(s3, dst + 3 * N));
        }
    }
    const R k = V::Lo8(V::Set1(diffuse));
    auto source = [src, n](int i) {
        if (i + N <= n)
            return V::Load(src + i);
        uint32_t s[N] = {};
        std::memcpy(s, src + i, size_t(n - i) * 4);
        return V::Load(s);
    };
    EachPixels(dst, n, source, [k](R s, const uint32_t* d) { return BlendPixels<B>(Modulate<White>(s, k), d); });
}

template <int B> void FillSpan(uint32_t* dst, int n, uint32_t colour)
{
    const R s = V::Set1(colour);
    EachPixels(
        dst, n, [s](int) { return s; }, [](R c, const uint32_t* d) { return BlendPixels<B>(c, d); });
}

// 16-bit texels in 32-bit lanes to 0xAARRGGBB, each field's bits repeated downwards.
template <TexLayout L> inline R Decode16(R v)
{
    if constexpr (L == TexLayout::Rgb565) {
        const R r = V::Or(V::And(V::Sll32<8>(v), V::Set1(0xF80000u)), V::And(V::Sll32<3>(v), V::Set1(0x070000u)));
        const R g = V::Or(V::And(V::Sll32<5>(v), V::Set1(0xFC00u)), V::And(V::Srl32<1>(v), V::Set1(0x0300u)));
        const R b = V::Or(V::And(V::Sll32<3>(v), V::Set1(0xF8u)), V::And(V::Srl32<2>(v), V::Set1(0x07u)));
        return V::Or(V::Or(r, g), V::Or(b, V::Set1(0xFF000000u)));
    } else {
        const R t =
            V::Or(V::Or(V::And(V::Sll32<12>(v), V::Set1(0x0F000000u)), V::And(V::Sll32<8>(v), V::Set1(0x000F0000u))),
                  V::Or(V::And(V::Sll32<4>(v), V::Set1(0x00000F00u)), V::And(v, V::Set1(0x0000000Fu))));
        return V::Or(t, V::Sll32<4>(t));
    }
}

inline uint16_t Load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Raw 16-bit values (widened) decoded in place.
template <TexLayout L> void Decode16InPlace(uint32_t* px, int n)
{
    int i = 0;
    for (; i + N <= n; i += N)
        V::Store(px + i, Decode16<L>(V::Load(px + i)));
    if (i < n) {
        uint32_t t[N] = {};
        std::memcpy(t, px + i, size_t(n - i) * 4);
        V::Store(t, Decode16<L>(V::Load(t)));
        std::memcpy(px + i, t, size_t(n - i) * 4);
    }
}

template <TexLayout L> void FetchRun16(const uint8_t* p, int n, uint32_t* out)
{
    int i = 0;
    for (; i + N <= n; i += N)
        V::Store(out + i, Decode16<L>(V::LoadU16(p + size_t(i) * 2)));
    for (; i < n; ++i)
        out[i] = Load16(p + size_t(i) * 2);
    Decode16InPlace<L>(out + (n - n % N), n % N);
}

// Texels at the addresses at(i) (an address per pixel) decoded.
template <class At> void FetchEach(TexLayout layout, const uint32_t* table, int n, uint32_t* out, At at)
{
    switch (layout) {
    case TexLayout::Argb8888:
        for (int i = 0; i < n; ++i)
            std::memcpy(&out[i], at(i, 4), 4);
        return;
    case TexLayout::Rgb565:
    case TexLayout::Argb4444:
        for (int i = 0; i < n; ++i)
            out[i] = Load16(at(i, 2));
        if (layout == TexLayout::Rgb565)
            Decode16InPlace<TexLayout::Rgb565>(out, n);
        else
            Decode16InPlace<TexLayout::Argb4444>(out, n);
        return;
    case TexLayout::Table16:
        for (int i = 0; i < n; ++i)
            out[i] = table[Load16(at(i, 2))];
        return;
    case TexLayout::Palette8:
        for (int i = 0; i < n; ++i)
            out[i] = table[*at(i, 1)];
        return;
    }
}

// The texture's address is held by value: through the reference it would be read again after
// every store to out, which may alias it as far as the compiler knows.
void FetchCols(const TexRow& row, const int32_t* cols, int n, uint32_t* out)
{
    const uint8_t* bits = row.bits;
    FetchEach(row.layout, row.table, n, out,
              [bits, cols](int i, size_t bytes) { return bits + size_t(cols[i]) * bytes; });
}

void FetchAt(const TexImage& image, const int32_t* cols, const int32_t* rows, int n, uint32_t* out)
{
    const uint8_t* bits = image.bits;
    const size_t pitch = image.pitch;
    FetchEach(image.layout, image.table, n, out, [bits, pitch, cols, rows](int i, size_t bytes) {
        return bits + size_t(rows[i]) * pitch + size_t(cols[i]) * bytes;
    });
}

void FetchRun(const TexRow& row, int first, int n, uint32_t* out)
{
    switch (row.layout) {
    case TexLayout::Argb8888: std::memcpy(out, row.bits + size_t(first) * 4, size_t(n) * 4); return;
    case TexLayout::Rgb565: FetchRun16<TexLayout::Rgb565>(row.bits + size_t(first) * 2, n, out); return;
    case TexLayout::Argb4444: FetchRun16<TexLayout::Argb4444>(row.bits + size_t(first) * 2, n, out); return;
    case TexLayout::Table16:
        for (int i = 0; i < n; ++i)
            out[i] = row.table[Load16(row.bits + size_t(first + i) * 2)];
        return;
    case TexLayout::Palette8:
        for (int i = 0; i < n; ++i)
            out[i] = row.table[row.bits[first + i]];
        return;
    }
}

inline void FilterH4(R A, R B, R W, uint16_t* out)
{
    const R wl = V::Dup32Lo(W), wh = V::Dup32Hi(W);
    const R c256 = V::Set1(0x01000100u);
    const R lo = V::Add16(V::Mul16(V::Lo8(A), V::Sub16(c256, wl)), V::Mul16(V::Lo8(B), wl));
    const R hi = V::Add16(V::Mul16(V::Hi8(A), V::Sub16(c256, wh)), V::Mul16(V::Hi8(B), wh));
    V::Store16(out, lo, hi);
}

void FilterH(const uint32_t* a, const uint32_t* b, const uint32_t* w32, int n, uint16_t* out)
{
    int i = 0;
    for (; i + N <= n; i += N)
        FilterH4(V::Load(a + i), V::Load(b + i), V::Load(w32 + i), out + size_t(i) * 4);
    if (i < n) {
        uint32_t ta[N] = {}, tb[N] = {}, tw[N] = {};
        uint16_t to[N * 4];
        std::memcpy(ta, a + i, size_t(n - i) * 4);
        std::memcpy(tb, b + i, size_t(n - i) * 4);
        std::memcpy(tw, w32 + i, size_t(n - i) * 4);
        FilterH4(V::Load(ta), V::Load(tb), V::Load(tw), to);
        std::memcpy(out + size_t(i) * 4, to, size_t(n - i) * 8);
    }
}

// FetchCols of both columns and FilterH in one pass; 32-bit texels go from the texture straight
// into registers.
void FilterCols(const TexRow& row, const int32_t* c0, const int32_t* c1, const uint32_t* w32, int n, uint16_t* out)
{
    constexpr int kChunk = 256;
    alignas(32) uint32_t a[kChunk], b[kChunk];
    int i = 0;
    if (row.layout == TexLayout::Argb8888)
        for (; i + N <= n; i += N)
            FilterH4(V::Gather(row.bits, c0 + i), V::Gather(row.bits, c1 + i), V::Load(w32 + i), out + size_t(i) * 4);
    for (; i < n; i += kChunk) {
        const int m = n - i < kChunk ? n - i : kChunk;
        FetchCols(row, c0 + i, m, a);
        FetchCols(row, c1 + i, m, b);
        FilterH(a, b, w32 + i, m, out + size_t(i) * 4);
    }
}

// Half a register's pixels of the vertical pass, in 16-bit lanes: each channel pair (top,
// bottom) times its weights (256 - wy, wy) as one signed multiply-add. The channels are moved
// into the signed range by 32768, which the rounding constant gives back.
inline R FilterVHalf(R top, R bottom, R evenWeights, R oddWeights)
{
    const R bias = V::Set1(0x80008000u);
    const R t = V::Xor(top, bias), b = V::Xor(bottom, bias);
    const R round = V::Set1(32768u * 256u + 32768u);
    const R lo = V::Srl32<16>(V::Add32(V::MAdd16(V::Widen16Lo(t, b), evenWeights), round));
    const R hi = V::Srl32<16>(V::Add32(V::MAdd16(V::Widen16Hi(t, b), oddWeights), round));
    return V::PackS32(lo, hi);
}

// Weights w in both halves of each word to (256 - w) below and w above.
inline R WeightPairs(R w32)
{
    return V::Or(V::And(w32, V::Set1(0xFFFF0000u)), V::Sub16(V::Set1(0x100u), V::And(w32, V::Set1(0xFFFFu))));
}

void FilterV(const uint16_t* top, const uint16_t* bottom, uint32_t wy, int n, uint32_t* out)
{
    const R w = V::Set1((256 - wy) | wy << 16);
    auto four = [w](const uint16_t* t, const uint16_t* b, uint32_t* o) {
        const R r0 = FilterVHalf(V::Load(t), V::Load(b), w, w);
        const R r1 = FilterVHalf(V::Load(t + 2 * N), V::Load(b + 2 * N), w, w);
        V::Store(o, V::PackNatural(r0, r1));
    };
    int i = 0;
    for (; i + N <= n; i += N)
        four(top + size_t(i) * 4, bottom + size_t(i) * 4, out + i);
    if (i < n) {
        uint16_t tt[N * 4] = {}, tb[N * 4] = {};
        uint32_t to[N];
        std::memcpy(tt, top + size_t(i) * 4, size_t(n - i) * 8);
        std::memcpy(tb, bottom + size_t(i) * 4, size_t(n - i) * 8);
        four(tt, tb, to);
        std::memcpy(out + i, to, size_t(n - i) * 4);
    }
}

inline void FilterVEach4(const uint16_t* top, const uint16_t* bottom, const uint32_t* wy32, uint32_t* out)
{
    const R w = WeightPairs(V::Load(wy32));
    R even0, odd0, even1, odd1;
    V::SpreadPairs<0>(w, even0, odd0);
    V::SpreadPairs<1>(w, even1, odd1);
    const R r0 = FilterVHalf(V::Load(top), V::Load(bottom), even0, odd0);
    const R r1 = FilterVHalf(V::Load(top + 2 * N), V::Load(bottom + 2 * N), even1, odd1);
    V::Store(out, V::PackNatural(r0, r1));
}

void FilterVEach(const uint16_t* top, const uint16_t* bottom, const uint32_t* wy32, int n, uint32_t* out)
{
    int i = 0;
    for (; i + N <= n; i += N)
        FilterVEach4(top + size_t(i) * 4, bottom + size_t(i) * 4, wy32 + i, out + i);
    if (i < n) {
        uint16_t tt[N * 4] = {}, tb[N * 4] = {};
        uint32_t tw[N] = {}, to[N];
        std::memcpy(tt, top + size_t(i) * 4, size_t(n - i) * 8);
        std::memcpy(tb, bottom + size_t(i) * 4, size_t(n - i) * 8);
        std::memcpy(tw, wy32 + i, size_t(n - i) * 4);
        FilterVEach4(tt, tb, tw, to);
        std::memcpy(out + i, to, size_t(n - i) * 4);
    }
}

// The taps along one axis of V::ND pixels from their coordinates (already rounded to float),
// as ClampTap finds them: floor by truncation corrected downwards, clamps in double.
using D = V::D;

inline D FloorD(D v)
{
    const D t = V::Trunc(v);
    return V::SubD(t, V::AndD(V::GreaterD(t, v), V::SetD(1)));
}

inline D ClampD(D v, double lo, double hi)
{
    return V::MinD(V::MaxD(v, V::SetD(lo)), V::SetD(hi));
}

template <bool Linear> inline void AxisTaps(D t, int size, int32_t* i0, int32_t* i1, uint32_t* w32)
{
    const D f = V::MulD(t, V::SetD(size));
    const double last = size - 1;
    if constexpr (!Linear) {
        V::StoreInts(i0, ClampD(FloorD(ClampD(f, -1e9, 1e9)), 0, last));
    } else {
        const D sf = ClampD(V::SubD(f, V::SetD(0.5)), -1e9, 1e9);
        const D i = FloorD(sf);
        V::StoreWeights(w32, V::MulD(V::SubD(sf, i), V::SetD(256)));
        V::StoreInts(i0, ClampD(i, 0, last));
        V::StoreInts(i1, ClampD(V::AddD(i, V::SetD(1)), 0, last));
    }
}

// float(w0 c0 + w1 c1 + w2 c2), summed in that order, with w = e * inv.
inline D Coordinate(const double c[3], D w0, D w1, D w2)
{
    const D sum = V::AddD(V::AddD(V::MulD(w0, V::SetD(c[0])), V::MulD(w1, V::SetD(c[1]))), V::MulD(w2, V::SetD(c[2])));
    return V::RoundToFloat(sum);
}

template <bool Linear>
inline void TapsOfRegister(const TapSetup& s, const double* e0, const double* e1, const double* e2,
                           const PixelTaps& out, int k)
{
    const D inv = V::SetD(s.inv);
    const D w0 = V::MulD(V::LoadD(e0 + k), inv), w1 = V::MulD(V::LoadD(e1 + k), inv),
            w2 = V::MulD(V::LoadD(e2 + k), inv);
    AxisTaps<Linear>(Coordinate(s.u, w0, w1, w2), s.width, out.i0 + k, out.i1 + k, out.wx32 + k);
    AxisTaps<Linear>(Coordinate(s.v, w0, w1, w2), s.height, out.j0 + k, out.j1 + k, out.wy32 + k);
}

template <bool Linear>
void TapsOf(const TapSetup& s, const double* e0, const double* e1, const double* e2, int n, const PixelTaps& out)
{
    constexpr int M = V::ND;
    int k = 0;
    for (; k + M <= n; k += M)
        TapsOfRegister<Linear>(s, e0, e1, e2, out, k);
    if (k < n) {
        double t0[M] = {}, t1[M] = {}, t2[M] = {};
        int32_t i0[M] = {}, i1[M] = {}, j0[M] = {}, j1[M] = {};
        uint32_t wx[M] = {}, wy[M] = {};
        const size_t rest = size_t(n - k);
        std::memcpy(t0, e0 + k, rest * 8);
        std::memcpy(t1, e1 + k, rest * 8);
        std::memcpy(t2, e2 + k, rest * 8);
        TapsOfRegister<Linear>(s, t0, t1, t2, PixelTaps{i0, i1, wx, j0, j1, wy}, 0);
        std::memcpy(out.i0 + k, i0, rest * 4);
        std::memcpy(out.j0 + k, j0, rest * 4);
        if constexpr (Linear) {
            std::memcpy(out.i1 + k, i1, rest * 4);
            std::memcpy(out.wx32 + k, wx, rest * 4);
            std::memcpy(out.j1 + k, j1, rest * 4);
            std::memcpy(out.wy32 + k, wy, rest * 4);
        }
    }
}

// The 32-bit texels of an image at N columns and rows, by plain loads: the gather instruction
// proved slower here with addresses spread over the image.
inline R GatherAt(const TexImage& image, R cols, R rows)
{
    alignas(32) int32_t c[N], r[N];
    uint32_t t[N];
    V::Store(c, cols);
    V::Store(r, rows);
    for (int i = 0; i < N; ++i)
        std::memcpy(&t[i], image.bits + size_t(r[i]) * image.pitch + size_t(c[i]) * 4, 4);
    return V::Load(t);
}

// The linear filter at each pixel's taps: FetchAt of the four texels, both horizontal passes and
// the vertical one; 32-bit texels go from the texture straight into registers.
void FilterAt(const TexImage& image, const PixelTaps& taps, int n, uint32_t* out)
{
    int i = 0;
    if (image.layout == TexLayout::Argb8888) {
        alignas(32) uint16_t top[N * 4], bottom[N * 4];
        for (; i + N <= n; i += N) {
            const R i0 = V::Load(taps.i0 + i), i1 = V::Load(taps.i1 + i);
            const R j0 = V::Load(taps.j0 + i), j1 = V::Load(taps.j1 + i);
            const R wx = V::Load(taps.wx32 + i);
            FilterH4(GatherAt(image, i0, j0), GatherAt(image, i1, j0), wx, top);
            FilterH4(GatherAt(image, i0, j1), GatherAt(image, i1, j1), wx, bottom);
            FilterVEach4(top, bottom, taps.wy32 + i, out + i);
        }
    }
    constexpr int kChunk = 64;
    alignas(32) uint32_t t00[kChunk], t10[kChunk], t01[kChunk], t11[kChunk];
    alignas(32) uint16_t top[kChunk * 4], bottom[kChunk * 4];
    for (; i < n; i += kChunk) {
        const int m = n - i < kChunk ? n - i : kChunk;
        FetchAt(image, taps.i0 + i, taps.j0 + i, m, t00);
        FetchAt(image, taps.i1 + i, taps.j0 + i, m, t10);
        FetchAt(image, taps.i0 + i, taps.j1 + i, m, t01);
        FetchAt(image, taps.i1 + i, taps.j1 + i, m, t11);
        FilterH(t00, t10, taps.wx32 + i, m, top);
        FilterH(t01, t11, taps.wx32 + i, m, bottom);
        FilterVEach(top, bottom, taps.wy32 + i, m, out + i);
    }
}

void Taps(const TapSetup& s, const double* e0, const double* e1, const double* e2, int n, const PixelTaps& out)
{
    if (s.linear)
        TapsOf<true>(s, e0, e1, e2, n, out);
    else
        TapsOf<false>(s, e0, e1, e2, n, out);
}

const SpanKernels kKernels = {
    {{BlendSpan<kSpanOver, true>, BlendSpan<kSpanOver, false>},
     {BlendSpan<kSpanAdd, true>, BlendSpan<kSpanAdd, false>},
     {BlendSpan<kSpanAlphaAdd, true>, BlendSpan<kSpanAlphaAdd, false>}},
    {FillSpan<kSpanOver>, FillSpan<kSpanAdd>, FillSpan<kSpanAlphaAdd>},
    FetchRun,
    FetchCols,
    FilterCols,
    FilterV,
    FetchAt,
    FilterAt,
    Taps,
};

} // namespace
