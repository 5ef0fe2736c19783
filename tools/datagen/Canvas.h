#pragma once
// A picture being drawn by the data generator: 0xAARRGGBB pixels, not premultiplied, with
// anti-aliased figures from exact coverage estimates. Everything is integer or plain double
// arithmetic in a fixed order, so the same build draws the same bytes every time.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace datagen {

struct Rgba {
    int r = 0, g = 0, b = 0, a = 255;
};

inline Rgba Mix(const Rgba& x, const Rgba& y, double t)
{
    auto m = [t](int p, int q) { return static_cast<int>(std::lround(p + (q - p) * t)); };
    return {m(x.r, y.r), m(x.g, y.g), m(x.b, y.b), m(x.a, y.a)};
}

inline Rgba WithAlpha(Rgba c, int a)
{
    c.a = a;
    return c;
}

struct Point {
    double x, y;
};

class Canvas {
public:
    Canvas(int width, int height) : mWidth(width), mHeight(height), mPixels(size_t(width) * height, 0) { }

    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    std::vector<uint32_t>& Pixels() { return mPixels; }
    const std::vector<uint32_t>& Pixels() const { return mPixels; }

    // Source over destination, the source's alpha scaled by coverage (0..1).
    void Blend(int x, int y, const Rgba& c, double coverage = 1.0)
    {
        if (x < 0 || y < 0 || x >= mWidth || y >= mHeight || coverage <= 0)
            return;
        uint32_t& d = mPixels[size_t(y) * mWidth + x];
        const double sa = c.a / 255.0 * std::min(coverage, 1.0);
        const double da = (d >> 24) / 255.0;
        const double oa = sa + da * (1 - sa);
        if (oa <= 0) {
            d = 0;
            return;
        }
        auto ch = [&](int s, int shift) {
            const double dv = (d >> shift) & 0xFF;
            return static_cast<uint32_t>(std::lround((s * sa + dv * da * (1 - sa)) / oa)) & 0xFF;
        };
        d = (static_cast<uint32_t>(std::lround(oa * 255)) << 24) | (ch(c.r, 16) << 16) | (ch(c.g, 8) << 8) | ch(c.b, 0);
    }

    void Fill(const Rgba& c)
    {
        for (int y = 0; y < mHeight; ++y)
            for (int x = 0; x < mWidth; ++x)
                Set(x, y, c);
    }

    // Top colour to bottom colour over the rows y0..y1 of the whole width (replacing).
    void VerticalGradient(int y0, int y1, const Rgba& top, const Rgba& bottom)
    {
        for (int y = std::max(0, y0); y < std::min(mHeight, y1); ++y) {
            const Rgba c = Mix(top, bottom, y1 - 1 > y0 ? double(y - y0) / (y1 - 1 - y0) : 0);
            for (int x = 0; x < mWidth; ++x)
                Set(x, y, c);
        }
    }

    // Blends a glow that fades from the centre colour to nothing at the radius.
    void RadialGlow(double cx, double cy, double radius, const Rgba& c)
    {
        ForBox(cx - radius, cy - radius, cx + radius, cy + radius, [&](int x, int y) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / radius;
            if (d < 1)
                Blend(x, y, c, (1 - d) * (1 - d));
        });
    }

    void FillCircle(double cx, double cy, double r, const Rgba& c)
    {
        ForBox(cx - r, cy - r, cx + r, cy + r, [&](int x, int y) {
            Blend(x, y, c, std::clamp(r - std::hypot(x + 0.5 - cx, y + 0.5 - cy) + 0.5, 0.0, 1.0));
        });
    }

    void Ring(double cx, double cy, double r, double width, const Rgba& c)
    {
        ForBox(cx - r - width, cy - r - width, cx + r + width, cy + r + width, [&](int x, int y) {
            const double d = std::fabs(std::hypot(x + 0.5 - cx, y + 0.5 - cy) - r);
            Blend(x, y, c, std::clamp(width / 2 - d + 0.5, 0.0, 1.0));
        });
    }

    // A rectangle with rounded corners, filled with a vertical gradient of its own.
    void RoundRect(double x0, double y0, double w, double h, double radius, const Rgba& top, const Rgba& bottom)
    {
        ForBox(x0, y0, x0 + w, y0 + h, [&](int x, int y) {
            const double px = x + 0.5, py = y + 0.5;
            const double qx = std::max(std::fabs(px - (x0 + w / 2)) - (w / 2 - radius), 0.0);
            const double qy = std::max(std::fabs(py - (y0 + h / 2)) - (h / 2 - radius), 0.0);
            const double outside = std::hypot(qx, qy) - radius;
            Blend(x, y, Mix(top, bottom, h > 1 ? (py - y0) / h : 0), std::clamp(0.5 - outside, 0.0, 1.0));
        });
    }

    // Even-odd fill with 4 x 4 samples per pixel.
    void Polygon(const std::vector<Point>& pts, const Rgba& c)
    {
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (const Point& p : pts) {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        ForBox(x0, y0, x1, y1, [&](int x, int y) {
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    inside += Contains(pts, x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
            Blend(x, y, c, inside / 16.0);
        });
    }

    // A regular star (points >= 3) or, with inner == outer, a regular polygon.
    static std::vector<Point> Star(double cx, double cy, int points, double outer, double inner, double turn = 0)
    {
        std::vector<Point> p;
        const double pi = 3.14159265358979323846;
        for (int i = 0; i < points * 2; ++i) {
            const double r = i % 2 ? inner : outer;
            const double a = turn - pi / 2 + i * pi / points;
            p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        return p;
    }

    // Copies another picture in at (x, y), blending it.
    void Draw(const Canvas& src, int x, int y)
    {
        for (int sy = 0; sy < src.Height(); ++sy)
            for (int sx = 0; sx < src.Width(); ++sx) {
                const uint32_t p = src.Pixels()[size_t(sy) * src.Width() + sx];
                Blend(x + sx, y + sy, {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF), int(p >> 24)});
            }
    }

private:
    void Set(int x, int y, const Rgba& c)
    {
        mPixels[size_t(y) * mWidth + x] =
            (uint32_t(c.a) << 24) | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | uint32_t(c.b);
    }

    template <class F> void ForBox(double x0, double y0, double x1, double y1, F f)
    {
        const int ix0 = std::max(0, int(std::floor(x0)) - 1), iy0 = std::max(0, int(std::floor(y0)) - 1);
        const int ix1 = std::min(mWidth, int(std::ceil(x1)) + 1), iy1 = std::min(mHeight, int(std::ceil(y1)) + 1);
        for (int y = iy0; y < iy1; ++y)
            for (int x = ix0; x < ix1; ++x)
                f(x, y);
    }

    static bool Contains(const std::vector<Point>& pts, double x, double y)
    {
        bool in = false;
        for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++)
            if ((pts[i].y > y) != (pts[j].y > y) &&
                x < (pts[j].x - pts[i].x) * (y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x)
                in = !in;
        return in;
    }

    int mWidth, mHeight;
    std::vector<uint32_t> mPixels;
};

// One picture the generator writes: its path below the output folder (with its extension),
// its size, and the function that draws it.
struct Picture {
    const char* path;
    int width, height;
    void (*draw)(Canvas&);
};

} // namespace datagen
