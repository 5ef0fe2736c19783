/*
 * Tests the triangle rasterizer and matrix blits in MemoryImage: key building, texture shifts and
 * the converter table, then identity, quarter-turn, tinted, smooth and 16-bit matrix draws into
 * real pixels. Triangle tests check that clipping blends each covered pixel once and leaves
 * everything outside untouched. A seeded random run of 200 triangles checks that the guard word
 * after the last pixel survives. Expected colours are compared through Px and Pixels from
 * GraphicsTestUtil.h.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "GraphicsTestUtil.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/TriangleRasterizer.h"

using namespace Kivo;
using namespace Kivo::test;

TEST(RasterTest, KeysShiftsAndFilledTable)
{
    EXPECT_EQ(TriangleRasterizer::MakeKey(true, true, false, false, true, 0x8888), 25);
    EXPECT_EQ(TriangleRasterizer::MakeKey(true, true, false, false, true, 0x565), 89);
    EXPECT_EQ(TriangleRasterizer::MakeKey(false, false, true, true, false, 0x888), 38);
    // 256 and 300 both give a shift of 8, and width 1 gives 16.
    EXPECT_EQ(TriangleRasterizer::TextureShift(256), 8);
    EXPECT_EQ(TriangleRasterizer::TextureShift(300), 8);
    EXPECT_EQ(TriangleRasterizer::TextureShift(1), 16);
    // Every key from 0 to 127 must have a converter.
    for (int key = 0; key < 128; ++key)
        EXPECT_NE(TriangleRasterizer::GetConverter(key), nullptr) << key;
}

TEST(RasterTest, IdentityMatrixCopiesAndQuarterTurnRotates)
{
    std::vector<uint32_t> px(16);
    // Each source pixel gets its own colour, so a misplaced pixel shows up in the comparison.
    for (uint32_t i = 0; i < 16; ++i)
        px[i] = 0xFF000000u | (i * 0x0F0D0B);
    auto src = MakeImage(4, 4, px);
    auto dst = MakeImage(6, 6, 0xFF000000u);
    Graphics g(dst.get());
    // Identity matrix centred at (3, 3): the 4x4 source covers x and y 1..4, starting at 3 - 2.
    g.DrawImageWithMatrix(src.get(), Matrix3x3(), Rect(0, 0, 4, 4), 3, 3);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            bool in = x >= 1 && x < 5 && y >= 1 && y < 5;
            ASSERT_EQ(Px(*dst, x, y), in ? px[size_t((y - 1) * 4 + x - 1)] : 0xFF000000u) << x << "," << y;
        }
    EXPECT_TRUE(src->mUsedAsSource);

    auto small = MakeImage(2, 2, std::vector<uint32_t>{0xFF0000A0, 0xFF0000B0, 0xFF0000C0, 0xFF0000D0});
    auto turned = MakeImage(4, 4, 0xFF000000u);
    Matrix3x3 r;
    // A quarter turn about (2, 2) keeps the 2x2 block at 1..2 but moves every source pixel, as the
    // four checks below list.
    r.Rotate(float(M_PI / 2));
    turned->BlitImageWithMatrix(small.get(), 2, 2, r, Rect(0, 0, 4, 4), Color::White, 0, Rect(0, 0, 2, 2), false);
    EXPECT_EQ(Px(*turned, 1, 1), 0xFF0000B0u);
    EXPECT_EQ(Px(*turned, 2, 1), 0xFF0000D0u);
    EXPECT_EQ(Px(*turned, 1, 2), 0xFF0000A0u);
    EXPECT_EQ(Px(*turned, 2, 2), 0xFF0000C0u);
    EXPECT_EQ(Px(*turned, 0, 0), 0xFF000000u);
}

TEST(RasterTest, ClippedTrianglesDrawEachPixelOnce)
{
    // A translucent triangle far larger than the clip: after clipping at the corners every clip pixel
    // is blended exactly once, so all of them come out alike and nothing outside changes.
    TexturedVertex tri[3] = {{-50, -40, 0, 0, 0x80FF0000}, {90, -30, 0, 0, 0x80FF0000}, {-20, 100, 0, 0, 0x80FF0000}};
    auto dst = MakeImage(12, 12, 0xFFFFFFFFu);
    Rect clip(2, 3, 7, 6);
    // With no texture only the vertex colour is drawn.
    dst->BlitTexturedTriangles(nullptr, tri, 1, clip, Color::White, 0, 0, 0, false);
    std::set<uint32_t> inside;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            if (clip.Contains(x, y)) {
                inside.insert(Px(*dst, x, y));
            } else {
                ASSERT_EQ(Px(*dst, x, y), 0xFFFFFFFFu) << x << "," << y;
            }
        }
    // Half-transparent red over white keeps red at 0xFF and leaves green and blue at about half,
    // 0x7F.
    EXPECT_EQ(inside, std::set<uint32_t>{0xFFFF7F7Fu});

    // Wholly left of the clip, or fewer than three vertices: nothing.
    TexturedVertex left[3] = {{-9, 0, 0, 0, 0xFFFF0000}, {-5, 0, 0, 0, 0xFFFF0000}, {-7, 5, 0, 0, 0xFFFF0000}};
    auto none = MakeImage(4, 4, 0xFFFFFFFFu);
    none->BlitTexturedTriangles(nullptr, left, 1, Rect(0, 0, 4, 4), Color::White, 0, 0, 0, false);
    // A triangle count of 0 draws nothing.
    none->BlitTexturedTriangles(nullptr, tri, 0, Rect(0, 0, 4, 4), Color::White, 0, 0, 0, false);
    EXPECT_EQ(Pixels(*none), std::vector<uint32_t>(16, 0xFFFFFFFFu));
}

TEST(RasterTest, TintedQuadHasNoSeam)
{
    auto src = MakeImage(8, 8, 0xFFFFFFFFu);
    auto dst = MakeImage(10, 10, 0xFF000000u);
    Matrix3x3 m;
    m.Scale(1.0f, 1.0f);
    // Scale 1 centred at (5, 5) covers pixels 1..8; all of them must get one colour with no seam
    // where the quad is split.
    dst->BlitImageWithMatrix(src.get(), 5, 5, m, Rect(0, 0, 10, 10), Color(255, 0, 0, 128), 0, Rect(0, 0, 8, 8), false);
    std::set<uint32_t> inside;
    for (int y = 1; y < 9; ++y)
        for (int x = 1; x < 9; ++x)
            inside.insert(Px(*dst, x, y));
    EXPECT_EQ(inside.size(), 1u);
    EXPECT_EQ(Px(*dst, 0, 0), 0xFF000000u);
    uint32_t v = *inside.begin();
    EXPECT_GT((v >> 16) & 0xFF, 100u);
    EXPECT_EQ(v & 0xFFFF, 0u);
}

TEST(RasterTest, SmoothSamplingAndSixteenBitTargets)
{
    auto src = MakeImage(6, 6, 0xFF808080u);
    auto dst = MakeImage(8, 8, 0x00000000u);
    Matrix3x3 m;
    m.Rotate(0.3f);
    // Smooth sampling of a flat grey source keeps the centre opaque with grey 128 ± 1, and nothing
    // outside the clip changes.
    dst->BlitImageWithMatrix(src.get(), 4, 4, m, Rect(1, 1, 6, 6), Color::White, 0, Rect(0, 0, 6, 6), true);
    EXPECT_EQ(Px(*dst, 4, 4) >> 24, 255u);
    EXPECT_NEAR(double((Px(*dst, 4, 4) >> 8) & 0xFF), 128.0, 1.0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (!Rect(1, 1, 6, 6).Contains(x, y)) {
                ASSERT_EQ(Px(*dst, x, y), 0u);
            }

    auto white = MakeImage(2, 2, 0xFFFFFFFFu);
    uint16_t surface[4 * 4] = {};
    MemoryImage host(nullptr);
    // The surface stride is 8 bytes, or 4 pixels; the 2x2 white block centred at (2, 2) covers
    // rows and columns 1..2, so surface[5] is pixel (1, 1) and surface[0] stays empty.
    host.BlitMatrixToBits(white.get(), 2, 2, Matrix3x3(), Rect(0, 0, 4, 4), Color::White, 0, Rect(0, 0, 2, 2), surface,
                          8, MemoryImage::Format565, false);
    EXPECT_EQ(surface[5], 0xFFFF);
    EXPECT_EQ(surface[0], 0);
    // In 5-5-5 a pure green tint gives 0x03E0 at surface[10], pixel (2, 2).
    host.BlitMatrixToBits(white.get(), 2, 2, Matrix3x3(), Rect(0, 0, 4, 4), Color(0, 255, 0), 0, Rect(0, 0, 2, 2),
                          surface, 8, MemoryImage::Format555, false);
    EXPECT_EQ(surface[10], 0x03E0);
}

TEST(RasterTest, TrianglesClippedToWholeImageStayInside)
{
    // Many large triangles over a small image; the sanitizers catch any write past the pixels.
    auto src = MakeImage(5, 3, 0x80FF8040u);
    // Fixed-seed linear congruential generator, so the 200 triangles repeat on each run; (seed >>
    // 8) % 4000 - 2000 divided by 37 keeps coordinates within about ±54.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return float(int((seed >> 8) % 4000) - 2000) / 37.0f;
    };
    for (int i = 0; i < 200; ++i) {
        TexturedVertex tri[3];
        for (TexturedVertex& v : tri)
            v = {next(), next(), next() / 20, next() / 20, (i & 1) ? 0xC0FFFFFFu : 0u};
        auto dst = MakeImage(7, 5, 0xFF000000u);
        // Every third triangle has no texture, and smoothing alternates, so several paths through
        // the rasterizer get hit.
        dst->BlitTexturedTriangles(i % 3 ? src.get() : nullptr, tri, 1, Rect(0, 0, 7, 5), Color(200, 100, 50, 220), 0,
                                   0.25f, -0.5f, i % 2 == 0);
        // Index 35 = 7 * 5 is the guard word just past the last pixel; a changed value means a
        // write outside the image.
        EXPECT_EQ(dst->mBits[35], MemoryImage::kGuardWord);
    }
}
