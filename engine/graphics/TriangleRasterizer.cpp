/*
 * Draws one triangle per call straight into a pixel buffer, chosen from a table of converters by
 * key. Each converter walks the rows that the triangle covers and finds each row's span from the
 * three edge equations. It interpolates texture coordinates and vertex colours linearly across the
 * span, then modulates by tint and blends by source alpha into the destination format. The table
 * is built once, on first use, from the template variants. SetConverter can later replace its
 * entries.
 */
#include "engine/graphics/TriangleRasterizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "engine/graphics/PixelMath.h"

namespace Kivo {

namespace {

using V = TriangleRasterizer::Vertex;

// Template format tags. Their order matches the table offsets divided by 32.
constexpr int kF8888 = 0, kF888 = 1, kF565 = 2, kF555 = 3;

// Rounds toward minus infinity, where the built-in division truncates. Example: a = -7, b = 2
// gives q = -3 with remainder -1, so the result is -4.
inline int64_t FloorDiv(int64_t a, int64_t b)
{ // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
// Example: CeilDiv(7, 2) = -FloorDiv(-7, 2) = -(-4) = 4.
inline int64_t CeilDiv(int64_t a, int64_t b)
{
    return -FloorDiv(-a, b);
}

// std::llround for |x| < 2^53 (the difference below is then exact), inline: every row of every
// triangle rounds its interpolants, and the library call dominated small sprites.
inline int64_t RoundHalfAway(double x)
{
    const int64_t i = int64_t(x);
    const double f = x - double(i);
    // Halves go away from zero. 2.5 gives i = 2 and f = 0.5, so 3. -2.5 gives i = -2 and f = -0.5,
    // so -3.
    return f >= 0.5 ? i + 1 : f <= -0.5 ? i - 1 : i;
}

// 16-bit formats widen to 8 bits per channel by repeating the top bits, so full scale maps to 255:
// red 31 becomes 248 | 7 = 255. They load as opaque. 888 loads the whole word, including whatever
// its top byte holds.
template <int Fmt> inline uint32_t LoadPixel(const uint8_t* row, int x)
{
    if constexpr (Fmt == kF8888 || Fmt == kF888) {
        return reinterpret_cast<const uint32_t*>(row)[x];
    } else {
        uint32_t p = reinterpret_cast<const uint16_t*>(row)[x];
        uint32_t r, g, b;
        if constexpr (Fmt == kF565) {
            r = (p >> 11) & 31;
            g = (p >> 5) & 63;
            b = p & 31;
            r = (r << 3) | (r >> 2);
            g = (g << 2) | (g >> 4);
            b = (b << 3) | (b >> 2);
        } else {
            r = (p >> 10) & 31;
            g = (p >> 5) & 31;
            b = p & 31;
            r = (r << 3) | (r >> 2);
            g = (g << 3) | (g >> 2);
            b = (b << 3) | (b >> 2);
        }
        return 0xFF000000u | (r << 16) | (g << 8) | b;
    }
}

template <int Fmt> inline void StorePixel(uint8_t* row, int x, uint32_t old, uint32_t p)
{
    if constexpr (Fmt == kF8888) {
        reinterpret_cast<uint32_t*>(row)[x] = p;
    } else if constexpr (Fmt == kF888) {
        // 888 keeps the destination's own top byte, even when the source was opaque.
        reinterpret_cast<uint32_t*>(row)[x] = (old & 0xFF000000u) | (p & 0xFFFFFF);
    } else if constexpr (Fmt == kF565) {
        // Keeps the top 5, 6 and 5 bits of red, green and blue, and drops alpha.
        reinterpret_cast<uint16_t*>(row)[x] = uint16_t(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
    } else {
        reinterpret_cast<uint16_t*>(row)[x] = uint16_t(((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F));
    }
}

// Scales c by m/256 with m + 1, so m = 255 leaves c unchanged and m = 0 gives 0. Example: c = 200,
// m = 128 gives 200 * 129 >> 8 = 100.
inline uint32_t Modulate(uint32_t c, uint32_t m)
{
    return (c * (m + 1)) >> 8;
}

inline uint32_t ModulatePixel(uint32_t p, uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (Modulate(p >> 24, a) << 24) | (Modulate((p >> 16) & 0xFF, r) << 16) | (Modulate((p >> 8) & 0xFF, g) << 8) |
        Modulate(p & 0xFF, b);
}

// Bilinear sample with texel centres at half positions; colours weighted by their alpha so that
// transparent texels do not darken the edges.
inline uint32_t SampleSmooth(const TriangleRasterizer::Texture& t, int64_t u, int64_t v)
{
    // u and v are 16.16 texel positions. Subtracting half a texel puts the sample between the four
    // nearest texel centres. fx and fy are 8-bit fractions toward the second texel.
    int64_t uu = u - 32768, vv = v - 32768;
    int x0 = int(uu >> 16), y0 = int(vv >> 16);
    uint32_t fx = uint32_t((uu >> 8) & 0xFF), fy = uint32_t((vv >> 8) & 0xFF);
    // At the texture's border the neighbour clamps onto the edge texel, so the edge colour extends
    // outward.
    int x1 = std::clamp(x0 + 1, 0, t.width - 1), y1 = std::clamp(y0 + 1, 0, t.height - 1);
    x0 = std::clamp(x0, 0, t.width - 1);
    y0 = std::clamp(y0, 0, t.height - 1);
    uint32_t p[4] = {
        t.bits[size_t(y0) * size_t(t.width) + size_t(x0)], t.bits[size_t(y0) * size_t(t.width) + size_t(x1)],
        t.bits[size_t(y1) * size_t(t.width) + size_t(x0)], t.bits[size_t(y1) * size_t(t.width) + size_t(x1)]};
    // Example: fx = 64, fy = 0 gives weights 192*256 and 64*256, which are three quarters and one
    // quarter of 65536.
    uint32_t w[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
    uint64_t sa = 0, sr = 0, sg = 0, sb = 0;
    for (int i = 0; i < 4; ++i) {
        uint64_t wa = uint64_t(w[i]) * (p[i] >> 24); // weights sum to 65536
        sa += wa;
        sr += wa * ((p[i] >> 16) & 0xFF);
        sg += wa * ((p[i] >> 8) & 0xFF);
        sb += wa * (p[i] & 0xFF);
    }
    uint32_t a = uint32_t((sa + 32768) >> 16);
    if (a == 0)
        return 0;
    // Un-premultiply, rounded.
    uint32_t r = uint32_t((sr + sa / 2) / sa), g = uint32_t((sg + sa / 2) / sa), b = uint32_t((sb + sa / 2) / sa);
    return (std::min(a, 255u) << 24) | (r << 16) | (g << 8) | b;
}

template <int Fmt, bool Tex, bool Smooth, bool VCol, bool TintOn>
void Convert(const V& v0, const V& v1, const V& v2, void* bits, int pitch, const TriangleRasterizer::Texture* tex,
             const TriangleRasterizer::Tint* tint)
{
    const V* p[3] = {&v0, &v1, &v2};
    // Twice the signed area, from the cross product of two edges. Its sign is the winding.
    int64_t area = int64_t(v1.x - v0.x) * int64_t(v2.y - v0.y) - int64_t(v2.x - v0.x) * int64_t(v1.y - v0.y);
    if (area == 0)
        return;
    if constexpr (Tex) {
        if (!tex || !tex->bits || tex->width <= 0 || tex->height <= 0)
            return;
    }
    // s flips the edge equations of a clockwise triangle, so that inside is positive for either
    // winding.
    const int64_t s = area > 0 ? 1 : -1;
    const double inv = 1.0 / double(area);
    // Attribute planes: value at v0 plus gradients per 16.16 unit of x and y.
    auto plane = [&](int32_t V::*f, double& dx, double& dy) {
        double f0 = double(v0.*f), f1 = double(v1.*f), f2 = double(v2.*f);
        // Cramer's rule on the two edge vectors gives the gradient of a plane through the three
        // vertex values.
        dx = ((f1 - f0) * double(v2.y - v0.y) - (f2 - f0) * double(v1.y - v0.y)) * inv;
        dy = ((f2 - f0) * double(v1.x - v0.x) - (f1 - f0) * double(v2.x - v0.x)) * inv;
    };
    int32_t V::*fields[6] = {&V::u, &V::v, &V::a, &V::r, &V::g, &V::b};
    // Only the interpolants this variant reads: u, v for a texture, a, r, g, b for vertex colours.
    constexpr int kFirstField = Tex ? 0 : 2, kEndField = VCol ? 6 : (Tex ? 2 : 0);
    double gdx[6] = {0}, gdy[6] = {0};
    for (int i = kFirstField; i < kEndField; ++i)
        plane(fields[i], gdx[i], gdy[i]);

    int32_t ymin = std::min({v0.y, v1.y, v2.y}), ymax = std::max({v0.y, v1.y, v2.y});
    // Pixels sample at integer row positions. Example: ymin = 1.5 (0x18000) gives rowFirst = 2.
    // rowEnd is inclusive, and a row past the triangle comes out empty from the edge tests.
    int64_t rowFirst = CeilDiv(ymin, 65536), rowEnd = CeilDiv(ymax, 65536); // rows whose sample is inside
    uint32_t tA = 255, tR = 255, tG = 255, tB = 255;
    if constexpr (TintOn) {
        tA = uint32_t(std::clamp(tint->a, 0, 255));
        tR = uint32_t(std::clamp(tint->r, 0, 255));
        tG = uint32_t(std::clamp(tint->g, 0, 255));
        tB = uint32_t(std::clamp(tint->b, 0, 255));
    }
    // A point on an edge belongs to the triangle only on its left and top edges.
    for (int64_t row = rowFirst; row <= rowEnd; ++row) {
        int64_t Y = row * 65536;
        // The span is bounded only by the edges. No check against the buffer's width or height is
        // made here.
        int64_t first = INT32_MIN, last = INT32_MAX;
        bool empty = false;
        for (int e = 0; e < 3 && !empty; ++e) {
            const V& a = *p[e];
            const V& b = *p[(e + 1) % 3];
            int64_t dxe = int64_t(b.x) - a.x, dye = int64_t(b.y) - a.y;
            // E(i) = s * (dxe * (Y - a.y) - dye * (i * 65536 - a.x)) = c - k * i
            int64_t c = s * (dxe * (Y - a.y) + dye * int64_t(a.x));
            // E falls as i grows when k > 0, which is a right-hand bound, and rises when k < 0,
            // which is a left-hand bound.
            int64_t k = s * dye * 65536;
            if (k < 0) {
                // Solves c - k*i >= 0. Equality is kept, so pixels exactly on a left edge are
                // drawn.
                first = std::max(first, CeilDiv(-c, -k));
            } else if (k > 0) {
                // Solves c - k*i > 0 strictly. Example: c = 4, k = 2 gives last = 1, since E(2) =
                // 0 is excluded.
                last = std::min(last, CeilDiv(c, k) - 1);
            } else {
                // A horizontal edge constrains the whole row at once. It keeps a zero row only
                // when it is a top edge.
                bool top = s * dxe > 0;
                if (c < 0 || (c == 0 && !top))
                    empty = true;
            }
        }
        if (empty || first > last)
            continue;
        // Rows advance by pitch bytes, so padding between rows is allowed.
        uint8_t* line = static_cast<uint8_t*>(bits) + std::ptrdiff_t(row) * pitch;
        double ox = double(first * 65536 - v0.x), oy = double(Y - v0.y);
        int64_t val[6] = {0}, step[6] = {0};
        for (int i = kFirstField; i < kEndField; ++i) {
            // Each row restarts from the exact plane value at its first pixel, so rounding error
            // does not accumulate across rows. Values carry 16 more fraction bits than their
            // inputs: colour channels become 32-bit fixed point, and u and v hold 16.16 times
            // 65536.
            val[i] = RoundHalfAway((double(v0.*fields[i]) + gdx[i] * ox + gdy[i] * oy) * 65536.0);
            // A gradient per 16.16 unit times 65536 gives the change per pixel. The second 65536
            // matches the extra fraction bits of val.
            step[i] = RoundHalfAway(gdx[i] * 65536.0 * 65536.0);
        }
        for (int64_t x = first; x <= last; ++x) {
            uint32_t src;
            if constexpr (Tex) {
                // Drops the extra bits, back to 16.16 texel positions.
                int64_t u = val[0] >> 16, v = val[1] >> 16;
                if constexpr (Smooth) {
                    src = SampleSmooth(*tex, u, v);
                } else {
                    int tu = std::clamp(int(u >> 16), 0, tex->width - 1);
                    int tv = std::clamp(int(v >> 16), 0, tex->height - 1);
                    src = tex->bits[size_t(tv) * size_t(tex->width) + size_t(tu)];
                }
            } else {
                // Untextured triangles start from opaque white, so vertex colours or the tint
                // alone give the colour.
                src = 0xFFFFFFFFu;
            }
            if constexpr (VCol) {
                // Colour values were shifted left 16 in the vertex and 16 more in val, so >> 32
                // recovers 0..255. Overshoot outside the triangle's corners is clamped.
                auto ch = [&](int i) { return uint32_t(std::clamp(int64_t(val[i] >> 32), int64_t(0), int64_t(255))); };
                src = ModulatePixel(src, ch(2), ch(3), ch(4), ch(5));
            }
            if constexpr (TintOn)
                src = ModulatePixel(src, tA, tR, tG, tB);
            // Alpha 0 leaves the pixel untouched. Alpha 255 overwrites it without reading a blend.
            uint32_t k = src >> 24;
            if (k != 0) {
                uint32_t old = LoadPixel<Fmt>(line, int(x));
                uint32_t out;
                if (k == 255)
                    out = src;
                else if constexpr (Fmt == kF8888)
                    out = PixelMath::BlendF(old, (src >> 16) & 0xFF, (src >> 8) & 0xFF, src & 0xFF, k);
                else // destinations without alpha count as opaque
                    out = PixelMath::BlendF(old | 0xFF000000u, (src >> 16) & 0xFF, (src >> 8) & 0xFF, src & 0xFF, k);
                StorePixel<Fmt>(line, int(x), old, out);
            }
            for (int i = kFirstField; i < kEndField; ++i)
                val[i] += step[i];
        }
    }
}

// Fills 32 entries per format. Bit 8 (Blended) is not read, so keys differing only in it get the
// same function, which blends by source alpha. Smooth without a texture falls back to the
// untextured variant.
template <int Fmt> void FillFormat(std::array<TriangleRasterizer::Converter, 128>& table, int offset)
{
    for (int bits = 0; bits < 32; ++bits) {
        bool tex = bits & 16, vcol = bits & 4, tint = bits & 2, smooth = bits & 1;
        TriangleRasterizer::Converter c;
#define QV_PICK(T, S)                                                                                                  \
    c = vcol ? (tint ? &Convert<Fmt, T, S, true, true> : &Convert<Fmt, T, S, true, false>)                             \
             : (tint ? &Convert<Fmt, T, S, false, true> : &Convert<Fmt, T, S, false, false>)
        if (tex && smooth)
            QV_PICK(true, true);
        else if (tex)
            QV_PICK(true, false);
        else
            QV_PICK(false, false);
#undef QV_PICK
        table[size_t(offset + bits)] = c;
    }
}

std::array<TriangleRasterizer::Converter, 128>& Table()
{
    // A function-local static is built once, thread-safely, on first use. SetConverter writes into
    // this same table afterward.
    static std::array<TriangleRasterizer::Converter, 128> table = [] {
        std::array<TriangleRasterizer::Converter, 128> t{};
        FillFormat<kF8888>(t, 0);
        FillFormat<kF888>(t, 32);
        FillFormat<kF565>(t, 64);
        FillFormat<kF555>(t, 96);
        return t;
    }();
    return table;
}

} // namespace

// Any format other than 0x888, 0x565 or 0x555 maps to the 8888 block.
int TriangleRasterizer::FormatOffset(int format)
{
    switch (format) {
    case 0x888: return 32;
    case 0x565: return 64;
    case 0x555: return 96;
    default: return 0;
    }
}

// Example: textured, smooth, 0x565 gives 16 + 1 + 64 = 81.
int TriangleRasterizer::MakeKey(bool textured, bool blended, bool vertexColors, bool tinted, bool smooth, int format)
{
    return (textured ? Textured : 0) + (blended ? Blended : 0) + (vertexColors ? VertexColors : 0) +
        (tinted ? Tinted : 0) + (smooth ? Smooth : 0) + FormatOffset(format);
}

TriangleRasterizer::Converter TriangleRasterizer::GetConverter(int key)
{
    // Keys outside 0..127 give null, as does an entry emptied by SetConverter.
    return (key >= 0 && key < 128) ? Table()[size_t(key)] : nullptr;
}

void TriangleRasterizer::SetConverter(int key, Converter converter)
{
    if (key >= 0 && key < 128)
        Table()[size_t(key)] = converter;
}

// 16 minus floor(log2(width)). Width 256 gives 16 - 8 = 8, and width 1 or less gives 16.
int TriangleRasterizer::TextureShift(int width)
{
    int n = 0;
    while (width > 1) {
        width >>= 1;
        ++n;
    }
    return 16 - n;
}

} // namespace Kivo
