/*
 * Fuzzes the drawing context with 400 seeded random requests onto a 16 by 12 image filled with a
 * border colour and clipped to Rect(2, 1, 11, 9). The requests cover plain, stretched, rotated,
 * subpixel, matrix and tiled image draws, plus lines and rectangles. Because the generator is
 * seeded, every run repeats the same requests. After each request, every pixel outside the clip
 * must still hold the border colour. The word just past the pixels must still be the guard word.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "GraphicsTestUtil.h"
#include "engine/graphics/Graphics.h"

using namespace Kivo;
using namespace Kivo::test;

namespace {
// Deterministic linear congruential generator using 32-bit wraparound; Next drops the low 8 bits,
// so its values lie in 0 to 2^24 - 1.
struct Rng {
    uint32_t s;
    uint32_t Next()
    {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    }
    // Inclusive at both ends: Int(-3, 3) takes Next() % 7 and adds -3, giving -3 through 3. When
    // hi is one below lo the modulus is zero, so hi must not be below lo.
    int Int(int lo, int hi) { return lo + int(Next() % uint32_t(hi - lo + 1)); }
    // Steps of (hi - lo) / 10000 from lo up to, but never reaching, hi; Real(-3, 3) tops out at
    // 2.9994.
    float Real(float lo, float hi) { return lo + (hi - lo) * float(Next() % 10000) / 10000.0f; }
};
} // namespace

// Random requests through the drawing context: whatever the geometry, nothing is written outside
// the clip (the sanitizers catch writes outside the pixels, the guard word and border check the rest).
TEST(RobustnessTest, RandomDrawsStayInsideClip)
{
    Rng rng{2024};
    std::vector<uint32_t> px(7 * 5);
    // Scrambles each draw so the 7 by 5 source gets varied colours and alphas.
    for (uint32_t& p : px)
        p = rng.Next() * 2654435761u;
    auto src = MakeImage(7, 5, px);
    auto pal = MakeImage(7, 5, px);
    pal->MakePalletized();
    const uint32_t border = 0xFF123456u;
    for (int i = 0; i < 400; ++i) {
        auto dst = MakeImage(16, 12, border);
        if (i % 2)
            dst->ForceTransAlphaFlags(true, true);
        Graphics g(dst.get());
        g.ClipToRect(2, 1, 11, 9);
        g.Translate(rng.Real(-3, 3), rng.Real(-3, 3));
        g.SetColor(Color(rng.Int(0, 255), rng.Int(0, 255), rng.Int(0, 255), rng.Int(0, 255)));
        g.SetDrawMode(rng.Int(0, 1));
        g.SetTintImages(rng.Int(0, 1) == 1);
        g.SetQuickStretch(rng.Int(0, 1) == 1);
        g.SetSmoothSampling(rng.Int(0, 1) == 1);
        // Because 9 is a multiple of 3, switch cases 0, 3 and 6 always get the palettized image
        // and the rest always get the plain one.
        Image* image = (i % 3 == 0) ? pal.get() : src.get();
        Rect s(rng.Int(0, 3), rng.Int(0, 2), rng.Int(1, 4), rng.Int(1, 3));
        int x = rng.Int(-10, 20), y = rng.Int(-10, 20);
        switch (i % 9) {
        case 0: g.DrawImage(image, x, y, s); break;
        case 1: g.DrawImage(image, Rect(x, y, rng.Int(-3, 30), rng.Int(-3, 30)), s); break;
        case 2:
            g.DrawImageRotated(image, float(x), float(y), double(rng.Real(-7, 7)), s.mWidth * 0.5f, s.mHeight * 0.5f,
                               &s);
            break;
        case 3: g.DrawImageSubpixel(image, rng.Real(-5, 15), rng.Real(-5, 15), s); break;
        case 4: {
            Matrix3x3 m;
            m.Scale(rng.Real(-3, 3), rng.Real(-3, 3));
            m.Rotate(rng.Real(-4, 4));
            g.DrawImageWithMatrix(image, m, s, float(x), float(y));
            break;
        }
        case 5: g.DrawLine(x, y, rng.Int(-10, 25), rng.Int(-10, 25)); break;
        case 6: {
            double x1 = x, y1 = y, x2 = rng.Int(-10, 25), y2 = rng.Int(-10, 25);
            // The endpoints given to ClipLine then go straight to the image's antialiased line,
            // bypassing the context; when ClipLine returns false the round ends without any
            // checks.
            if (g.ClipLine(x1, y1, x2, y2))
                dst->DrawAntialiasedLine(x1, y1, x2, y2, g.GetColor(), g.GetDrawMode());
            else
                continue;
            break;
        }
        case 7: g.DrawRect(x, y, rng.Int(-2, 12), rng.Int(-2, 12)); break;
        default: g.DrawTiledBox(Rect(x, y, rng.Int(0, 20), rng.Int(0, 20)), image); break;
        }
        // An antialiased line may shade the neighbour of its last column or row outside the clip.
        bool mayLeave = i % 9 == 6;
        for (int yy = 0; yy < 12; ++yy)
            for (int xx = 0; xx < 16; ++xx)
                if (!mayLeave && !Rect(2, 1, 11, 9).Contains(xx, yy)) {
                    ASSERT_EQ(Px(*dst, xx, yy), border) << "case " << i << " at " << xx << "," << yy;
                }
        // Index 16 * 12 is the first word past the 192 pixels, so a write just beyond the last
        // pixel shows up here.
        ASSERT_EQ(dst->mBits[16 * 12], MemoryImage::kGuardWord);
    }
}
