// Matrix and textured-triangle drawing of the software image: triangles are clipped against the
// clip rectangle, converted to 16.16 fixed point and handed to the scan converter of their key.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/TriangleRasterizer.h"

namespace Kivo {

namespace {

// A vertex of the polygon being clipped, holding position, texture coordinates and a packed
// colour.
struct ClipVertex {
    float x, y, u, v;
    uint32_t color;
};

// Vertex room for a clipped polygon. Each of the four passes can add at most one vertex to a
// convex polygon, so a triangle never needs more than seven.
constexpr int kMaxPoly = 64;

// Mixes position, texture coordinates and each colour byte linearly at t, truncating the bytes: t
// = 0.5 between 0 and 255 gives 127.
ClipVertex Interpolate(const ClipVertex& a, const ClipVertex& b, float t, bool vertical, float boundary)
{
    ClipVertex r;
    if (vertical) {
        r.x = (b.x - a.x) * t + a.x;
        r.y = a.y + t * (b.y - a.y);
    } else {
        r.x = a.x + t * (b.x - a.x);
        r.y = (b.y - a.y) * t + a.y;
    }
    (void)boundary;
    r.u = a.u + t * (b.u - a.u);
    r.v = a.v + t * (b.v - a.v);
    r.color = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        float ab = float((a.color >> shift) & 0xFF), bb = float((b.color >> shift) & 0xFF);
        r.color |= (uint32_t(int(t * (bb - ab) + ab)) & 0xFF) << shift;
    }
    return r;
}

// One Sutherland-Hodgman pass; returns the new vertex count.
int ClipPass(const ClipVertex* in, int n, ClipVertex* out, int pass, float boundary)
{
    // Passes 0 to 3 drop what lies left of, right of, above and below the boundary. Each edge from
    // s to nx adds s when s is inside, and adds the crossing point when exactly one end is
    // outside, computed from the inside end.
    auto outside = [&](const ClipVertex& p) {
        switch (pass) {
        case 0: return p.x < boundary;
        case 1: return p.x > boundary;
        case 2: return p.y < boundary;
        default: return p.y > boundary;
        }
    };
    bool vertical = pass < 2;
    auto cross = [&](const ClipVertex& a, const ClipVertex& b) {
        // This runs only when exactly one end is outside, so the two coordinates differ and the
        // divisor is never zero.
        float t = vertical ? (boundary - a.x) / (b.x - a.x) : (boundary - a.y) / (b.y - a.y);
        return Interpolate(a, b, t, vertical, boundary);
    };
    int m = 0;
    for (int i = 0; i < n && m < kMaxPoly - 1; ++i) {
        const ClipVertex& s = in[i];
        const ClipVertex& nx = in[(i + 1) % n];
        bool so = outside(s), no = outside(nx);
        if (!so && !no) {
            out[m++] = s;
        } else if (so && !no) {
            out[m++] = cross(s, nx);
        } else if (!so && no) {
            out[m++] = s;
            out[m++] = cross(nx, s);
        }
    }
    return m;
}

} // namespace

void MemoryImage::BlitImageWithMatrix(Image* src, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                                      const Color& color, int drawMode, const Rect& srcRect, bool smooth)
{
    if (src)
        src->mUsedAsSource = true;
    // The 24-bit format is chosen only for a forced-mode destination with no transparency or
    // alpha; the pitch passed on is in bytes.
    int format = (mForcedMode && !mHasTrans && !mHasAlpha) ? Format888 : Format8888;
    Rect c = clip.Intersection(Rect(0, 0, mWidth, mHeight));
    BlitMatrixToBits(src, x, y, matrix, c, color, drawMode, srcRect, GetPixelBits(), mWidth * 4, format, smooth);
    MarkBitsChanged();
}

void MemoryImage::BlitTexturedTriangles(Image* src, const TexturedVertex* vertices, int triangleCount, const Rect& clip,
                                        const Color& color, int drawMode, float offsetX, float offsetY, bool smooth)
{
    if (src)
        src->mUsedAsSource = true;
    int format = (mForcedMode && !mHasTrans && !mHasAlpha) ? Format888 : Format8888;
    Rect c = clip.Intersection(Rect(0, 0, mWidth, mHeight));
    BlitTrianglesToBits(src, vertices, triangleCount, c, color, drawMode, GetPixelBits(), mWidth * 4, format, offsetX,
                        offsetY, smooth);
    MarkBitsChanged();
}

void MemoryImage::BlitMatrixToBits(Image* src, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                                   const Color& color, int, const Rect& s, void* bits, int pitch, int format,
                                   bool smooth)
{
    // Without a source the size is 1, so u and v are the source rectangle's pixel coordinates.
    // Example: s = (10, 0, 20, 8) on a 40-wide source gives u from 0.25 to 0.75 and corners at x =
    // -10 and 10.
    float SW = src ? float(src->mWidth) : 1.0f, SH = src ? float(src->mHeight) : 1.0f;
    float hw = float(s.mWidth) * 0.5f, hh = float(s.mHeight) * 0.5f;
    float u0 = float(s.mX) / SW, u1 = float(s.mX + s.mWidth) / SW;
    float v0 = float(s.mY) / SH, v1 = float(s.mY + s.mHeight) / SH;
    // Corners are in strip order (top-left, top-right, bottom-left, bottom-right) and centred on
    // the origin, so the matrix turns the quad about the rectangle's centre.
    TexturedVertex quad[4] = {{-hw, -hh, u0, v0, 0xFFFFFFFFu},
                              {hw, -hh, u1, v0, 0xFFFFFFFFu},
                              {-hw, hh, u0, v1, 0xFFFFFFFFu},
                              {hw, hh, u1, v1, 0xFFFFFFFFu}};
    for (TexturedVertex& q : quad) {
        KivoVector3 p = matrix.TransformPoint(KivoVector3(q.x, q.y, 1));
        // After the matrix, the quad is moved to (x, y), less half a pixel.
        q.x = p.x + x - 0.5f;
        q.y = p.y + y - 0.5f;
    }
    DrawStrip(src, quad, 4, false, clip, color, bits, pitch, format, smooth);
}

void MemoryImage::BlitTrianglesToBits(Image* src, const TexturedVertex* vertices, int triangleCount, const Rect& clip,
                                      const Color& color, int, void* bits, int pitch, int format, float offsetX,
                                      float offsetY, bool smooth)
{
    // Each triangle is drawn alone; vertex colours are used when any of its three vertices has a
    // nonzero colour.
    for (int t = 0; t < triangleCount; ++t) {
        TexturedVertex tri[3];
        bool colors = false;
        for (int i = 0; i < 3; ++i) {
            tri[i] = vertices[t * 3 + i];
            tri[i].x += offsetX;
            tri[i].y += offsetY;
            colors = colors || tri[i].color != 0;
        }
        DrawStrip(src, tri, 3, colors, clip, color, bits, pitch, format, smooth);
    }
}

void MemoryImage::DrawStrip(Image* image, const TexturedVertex* vertices, int count, bool vertexColors,
                            const Rect& clip, const Color& color, void* bits, int pitch, int format, bool smooth)
{
    // A null source draws untextured, and a source that is not a software image draws nothing.
    if (count < 3)
        return;
    MemoryImage* src = dynamic_cast<MemoryImage*>(image);
    if (image && !src)
        return; // a source that is not a software image cannot be sampled
    // Alpha flags are refreshed before they choose between blended and plain converters.
    if (src)
        src->UpdateAlphaFlags();
    bool blended = (src && (src->mHasTrans || src->mHasAlpha)) || smooth;
    // The converter is picked by texture, blending, vertex colours, a non-white tint, smoothing
    // and destination format. When no converter exists for the key, the triangles are clipped but
    // not drawn.
    int key = TriangleRasterizer::MakeKey(src != nullptr, blended, vertexColors, color != Color::White, smooth, format);
    TriangleRasterizer::Converter convert = TriangleRasterizer::GetConverter(key);
    TriangleRasterizer::Texture texture{};
    if (src) {
        texture.bits = src->GetPixelBits();
        texture.shift = TriangleRasterizer::TextureShift(src->mWidth);
        // The largest texel coordinates in 16.16, e.g. (40 - 1) * 65536 for a 40-wide source.
        texture.maxU = (src->mWidth - 1) * 65536;
        texture.maxV = (src->mHeight - 1) * 65536;
        texture.width = src->mWidth;
        texture.size = src->mWidth * src->mHeight;
        texture.height = src->mHeight;
    }
    TriangleRasterizer::Tint tint{color.mAlpha, color.mRed, color.mGreen, color.mBlue};
    // The converters sample pixels at integer points and leave out points on right and bottom
    // edges, so the clip's far edges are its exclusive ends: the last column and row stay drawn.
    const float bounds[4] = {float(clip.mX), float(clip.mX + clip.mWidth), float(clip.mY),
                             float(clip.mY + clip.mHeight)};
    const int32_t fixedBounds[4] = {clip.mX * 65536, (clip.mX + clip.mWidth) * 65536, clip.mY * 65536,
                                    (clip.mY + clip.mHeight) * 65536};
    float tw = src ? float(src->mWidth) : 1.0f, th = src ? float(src->mHeight) : 1.0f;
    // Triangle 1 of a strip is drawn from vertices 1, 3 and 2, so both halves of a quad wind the
    // same way.
    for (int t = 0; t + 2 < count; ++t) {
        // Every other triangle of a strip turns the other way.
        int i0 = t, i1 = (t % 2 == 0) ? t + 1 : t + 2, i2 = (t % 2 == 0) ? t + 2 : t + 1;
        ClipVertex a[kMaxPoly], b[kMaxPoly];
        const TexturedVertex* tv[3] = {&vertices[i0], &vertices[i1], &vertices[i2]};
        for (int i = 0; i < 3; ++i)
            a[i] = ClipVertex{tv[i]->x, tv[i]->y, tv[i]->u, tv[i]->v, tv[i]->color};
        int n = 3;
        ClipVertex* in = a;
        ClipVertex* out = b;
        // Passes stop once fewer than three vertices remain. In and out swap after each pass, so
        // in always holds the latest polygon.
        for (int pass = 0; pass < 4 && n > 2; ++pass) {
            n = ClipPass(in, n, out, pass, bounds[pass]);
            std::swap(in, out);
        }
        if (n < 3 || !convert)
            continue;
        TriangleRasterizer::Vertex sv[kMaxPoly];
        for (int i = 0; i < n; ++i) {
            const ClipVertex& c = in[i];
            TriangleRasterizer::Vertex& v = sv[i];
            // Rounding in the clip passes must never carry a vertex past the clip.
            v.x = std::clamp(int32_t(c.x * 65536.0f), fixedBounds[0], fixedBounds[1]);
            v.y = std::clamp(int32_t(c.y * 65536.0f), fixedBounds[2], fixedBounds[3]);
            // Texture coordinates go back to texels in 16.16: u = 0.25 on a 40-wide source gives
            // 10 * 65536.
            v.u = int32_t(c.u * tw * 65536.0f);
            v.v = int32_t(c.v * th * 65536.0f);
            if (vertexColors) {
                v.a = int32_t((c.color >> 24) & 0xFF) << 16;
                v.r = int32_t((c.color >> 16) & 0xFF) << 16;
                v.g = int32_t((c.color >> 8) & 0xFF) << 16;
                v.b = int32_t(c.color & 0xFF) << 16;
            } else {
                v.a = v.r = v.g = v.b = 255 << 16;
            }
        }
        // The clipped polygon is convex, so a fan from its first vertex covers it in n - 2
        // triangles.
        for (int k = 2; k < n; ++k)
            convert(sv[0], sv[k - 1], sv[k], bits, pitch, src ? &texture : nullptr, &tint);
    }
}

} // namespace Kivo
