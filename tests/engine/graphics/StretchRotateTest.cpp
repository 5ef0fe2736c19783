/*
 * Checks the stretch and rotate blits of MemoryImage against exact pixel values. Covered are the
 * helpers that work out the clipped stretch source and the rotated bounds, smooth and quick
 * stretching, and subpixel and rotated drawing with tints and modes, and that nothing lands
 * outside the clip. Several expectations pin down rounding, such as full white coming back as 0xFE
 * or 0xFD per channel. The last test compares results with wide vector kernels switched off and
 * on.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "GraphicsTestUtil.h"
#include "engine/graphics/BlitKernels.h"
#include "engine/graphics/Graphics.h"

using namespace Kivo;
using namespace Kivo::test;

TEST(StretchTest, StretchSourceOfClippedDestination)
{
    DRect f;
    Rect c;
    // The expected clipped rectangle is the overlap of the second and third rectangles, 5 to 20
    // across and 0 to 20 down; in the false case below, those two rectangles do not meet at all.
    ASSERT_TRUE(MemoryImage::ComputeStretchSource(Rect(2, 0, 10, 10), Rect(5, 0, 100, 100), Rect(0, 0, 20, 20), f, c));
    EXPECT_EQ(c, Rect(5, 0, 15, 20));
    EXPECT_DOUBLE_EQ(f.mX, 4.5);
    EXPECT_DOUBLE_EQ(f.mWidth, 7.5);
    EXPECT_FALSE(MemoryImage::ComputeStretchSource(Rect(0, 0, 10, 10), Rect(50, 50, 10, 10), Rect(0, 0, 20, 20), f, c));
}

TEST(StretchTest, SameSizeSmoothStretchAndTintAndMode)
{
    auto src = MakeImage(3, 3, 0xFFFFFFFFu);
    auto dst = MakeImage(3, 3, 0xFF000000u);
    // The expected white is one step short of 0xFF per channel, the same rounding seen in the
    // other exact expectations here.
    dst->BlitImageStretched(src.get(), Rect(0, 0, 3, 3), Rect(0, 0, 3, 3), Rect(0, 0, 3, 3), Color(255, 0, 0), 1,
                            false);
    EXPECT_EQ(Pixels(*dst), std::vector<uint32_t>(9, 0xFFFEFEFE)); // untinted, normal
    auto quick = MakeImage(3, 3, 0xFF000000u);
    quick->BlitImageStretched(src.get(), Rect(0, 0, 3, 3), Rect(0, 0, 3, 3), Rect(0, 0, 3, 3), Color(255, 0, 0), 0,
                              true);
    EXPECT_EQ(Pixels(*quick), std::vector<uint32_t>(9, 0xFF000000)); // quick and tinted: nothing
}

TEST(StretchTest, QuickSamplesAdvancedColumnsAndHoldsTheEdge)
{
    auto src = MakeImage(3, 1, std::vector<uint32_t>{0xFF000000, 0xFF800000, 0xFFFF0000});
    auto dst = MakeImage(6, 1, 0xFF000000u);
    dst->BlitImageStretched(src.get(), Rect(0, 0, 6, 1), Rect(0, 0, 3, 1), Rect(0, 0, 6, 1), Color::White, 0, true);
    // Doubling three columns to six does not give 0,0,1,1,2,2: the expected row takes source
    // column 0 once and column 1 twice, then holds the last column for the final three pixels.
    EXPECT_EQ(Pixels(*dst),
              (std::vector<uint32_t>{0xFF000000, 0xFF7F0000, 0xFF7F0000, 0xFFFE0000, 0xFFFE0000, 0xFFFE0000}));
}

TEST(StretchTest, SmoothEnlargeAndShrink)
{
    // Enlarging a two-pixel ramp interpolates linearly between its ends.
    auto src = MakeImage(2, 1, std::vector<uint32_t>{0xFF000000, 0xFFFF0000});
    auto dst = MakeImage(4, 1, 0xFF000000u);
    dst->BlitImageStretched(src.get(), Rect(0, 0, 4, 1), Rect(0, 0, 2, 1), Rect(0, 0, 4, 1), Color::White, 0, false);
    // 0x54 and 0xAA sit at a third and two thirds of the way to 0xFE, so the ends map to the outer
    // pixels.
    EXPECT_EQ(Pixels(*dst), (std::vector<uint32_t>{0xFF000000, 0xFF540000, 0xFFAA0000, 0xFFFE0000}));
    // Halving averages pairs.
    auto wide = MakeImage(4, 2,
                          std::vector<uint32_t>{0xFF000000, 0xFFFF0000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFFFF0000,
                                                0xFF000000, 0xFF000000});
    auto half = MakeImage(2, 1, 0xFF000000u);
    half->BlitImageStretched(wide.get(), Rect(0, 0, 2, 1), Rect(0, 0, 4, 2), Rect(0, 0, 2, 1), Color::White, 0, false);
    // Each output averages a 2 by 2 block: the left block holds two 0xFF and two 0x00 reds, about
    // 0x7F, expected as 0x7E; the right block is all black.
    EXPECT_EQ(Pixels(*half), (std::vector<uint32_t>{0xFF7E0000, 0xFF000000}));
}

TEST(StretchTest, StaysInsideClip)
{
    auto src = MakeImage(5, 5, 0xFFFFFFFFu);
    for (bool quick : {false, true}) {
        auto dst = MakeImage(10, 10, 0xFF000000u);
        Rect clip(2, 3, 5, 4);
        // The destination rectangle covers the whole 10 by 10 image, so the clip alone decides
        // which pixels change, and every pixel inside it must change.
        dst->BlitImageStretched(src.get(), Rect(-5, -5, 20, 20), Rect(0, 0, 5, 5), clip, Color::White, 0, quick);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                ASSERT_EQ(Px(*dst, x, y) != 0xFF000000u, clip.Contains(x, y)) << quick << " " << x << "," << y;
        // Index 100 is the word just past the 10 by 10 pixels.
        EXPECT_EQ(dst->mBits[100], MemoryImage::kGuardWord);
    }
}

TEST(RotateTest, BoundsOfQuarterTurn)
{
    DRect b;
    ASSERT_TRUE(
        MemoryImage::ComputeRotatedBounds(0, 0, Rect(0, 0, 10, 20), Rect(-100, -100, 200, 200), M_PI / 2, b, 5, 10));
    EXPECT_NEAR(b.mX, -5, 1e-4);
    EXPECT_NEAR(b.mY, 5, 1e-4);
    EXPECT_NEAR(b.mWidth, 20, 1e-4);
    EXPECT_NEAR(b.mHeight, 10, 1e-4);
    // A 10 by 20 image at the origin never reaches a clip that starts at (50, 50), so no bounds
    // are reported.
    EXPECT_FALSE(MemoryImage::ComputeRotatedBounds(0, 0, Rect(0, 0, 10, 20), Rect(50, 50, 10, 10), 0, b, 0, 0));
}

TEST(RotateTest, AngleZeroDropsEdgesAndRoundsDown)
{
    auto src = MakeImage(4, 4, 0xFFFFFFFFu);
    auto dst = MakeImage(4, 4, 0xFF000000u);
    dst->BlitImageSubpixel(src.get(), 0, 0, Rect(0, 0, 4, 4), Rect(0, 0, 4, 4), Color::White, 0);
    const uint32_t B = 0xFF000000, D = 0xFFFDFDFD;
    // At angle zero the white fills only columns 1 and 2 of rows 0 to 2, as 0xFD rather than 0xFF;
    // column 0, column 3 and the bottom row stay black.
    EXPECT_EQ(Pixels(*dst), (std::vector<uint32_t>{B, D, D, B, B, D, D, B, B, D, D, B, B, B, B, B}));
}

TEST(RotateTest, TintsAndAdditive)
{
    // Mode 0 tints white toward the tint colour. Mode 1 adds it, saturating 0x0A plus white to
    // 0xFF while keeping the destination alpha: 0x40 in the second case and 0x00 in the third,
    // where a tint with alpha 128 adds roughly half its colour.
    struct Case {
        uint32_t dest;
        Color tint;
        int mode;
        uint32_t expect;
    } cases[] = {
        {0xFF000000, Color(255, 128, 0, 255), 0, 0xFFFC7E00},
        {0x400A0A0A, Color::White, 1, 0x40FFFFFF},
        {0x00000000, Color(255, 128, 0, 128), 1, 0x007E3F00},
    };
    auto src = MakeImage(3, 3, 0xFFFFFFFFu);
    for (const Case& c : cases) {
        auto dst = MakeImage(3, 3, c.dest);
        dst->BlitImageRotated(src.get(), 0, 0, Rect(0, 0, 3, 3), Rect(0, 0, 3, 3), c.tint, c.mode, 0, 0, 0);
        EXPECT_EQ(Px(*dst, 1, 0), c.expect) << std::hex << c.expect;
        // Column 0 is left as it was, matching the dropped edge in the subpixel test above.
        EXPECT_EQ(Px(*dst, 0, 0), c.dest);
    }
}

TEST(RotateTest, HalfPixelShiftAndTransparentSource)
{
    auto src = MakeImage(4, 2,
                         std::vector<uint32_t>{0xFF000000, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFF000000, 0xFFFF0000,
                                               0xFFFF0000, 0xFFFF0000});
    auto dst = MakeImage(8, 2, 0xFF000000u);
    dst->BlitImageSubpixel(src.get(), 0.5f, 0, Rect(0, 0, 4, 2), Rect(0, 0, 8, 2), Color::White, 0);
    // Shifted by half a pixel, column 1 mixes the black source column 0 and the red column 1 about
    // equally, while column 2 is red at 0xFD.
    EXPECT_EQ(Px(*dst, 1, 0), 0xFF7E0000u);
    EXPECT_EQ(Px(*dst, 2, 0), 0xFFFD0000u);

    auto clear = MakeImage(4, 4, 0x00FFFFFFu);
    auto target = MakeImage(4, 4, 0x12345678u);
    int before = target->mBitsChangedCount;
    // A fully transparent source at angle 0.3 leaves every pixel as it was, yet mBitsChangedCount
    // must still go up.
    target->BlitImageRotated(clear.get(), 0, 0, Rect(0, 0, 4, 4), Rect(0, 0, 4, 4), Color::White, 0, 0.3, 2, 2);
    EXPECT_EQ(Pixels(*target), std::vector<uint32_t>(16, 0x12345678u));
    EXPECT_GT(target->mBitsChangedCount, before);
}

TEST(RotateTest, StaysInsideClipAtAnyAngleAndReadsPalette)
{
    std::vector<uint32_t> px(36);
    for (uint32_t i = 0; i < 36; ++i)
        px[i] = ((i % 3) ? 0xFF000000u : 0x80000000u) | (i * 0x070503u);
    auto src = MakeImage(6, 6, px);
    auto pal = MakeImage(6, 6, px);
    ASSERT_TRUE(pal->MakePalletized());
    for (double angle : {0.0, 0.4, 1.7, 3.1, -2.2}) {
        for (int mode = 0; mode < 2; ++mode) {
            auto a = MakeImage(12, 12, 0xFF204060u);
            auto b = MakeImage(12, 12, 0xFF204060u);
            Rect clip(3, 2, 6, 7);
            a->BlitImageRotated(src.get(), 3.3f, 2.6f, Rect(0, 0, 6, 6), clip, Color(200, 150, 100, 180), mode, angle,
                                3, 3);
            b->BlitImageRotated(pal.get(), 3.3f, 2.6f, Rect(0, 0, 6, 6), clip, Color(200, 150, 100, 180), mode, angle,
                                3, 3);
            // A palettized copy of the same pixels must draw identically at each angle and in both
            // modes.
            EXPECT_EQ(Pixels(*a), Pixels(*b));
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 12; ++x)
                    if (!clip.Contains(x, y)) {
                        ASSERT_EQ(Px(*a, x, y), 0xFF204060u) << angle << " " << x << "," << y;
                    }
        }
    }
}

TEST(StretchTest, SourceOutsideTheImageDrawsNothing)
{
    auto src = MakeImage(4, 4, 0xFFFFFFFFu);
    // The first rectangle lies wholly left of the 4 by 4 image, the second runs past its right and
    // bottom edges and the third past its top; each must draw nothing, whether stretched or
    // rotated, quick or smooth.
    for (const Rect& s : {Rect(-5, 0, 4, 4), Rect(2, 2, 4, 4), Rect(0, -1, 2, 2)})
        for (bool quick : {false, true}) {
            auto dst = MakeImage(8, 8, 0xFF000000u);
            dst->BlitImageStretched(src.get(), Rect(0, 0, 8, 8), s, Rect(0, 0, 8, 8), Color::White, 0, quick);
            dst->BlitImageRotated(src.get(), 0, 0, s, Rect(0, 0, 8, 8), Color::White, 0, 0.5, 1, 1);
            EXPECT_EQ(Pixels(*dst), std::vector<uint32_t>(64, 0xFF000000u));
        }
}

TEST(StretchTest, WideKernelsMatchNarrowOnes)
{
    // Every vector width gives the same pixels for blits and stretches of random pictures.
    std::vector<uint32_t> px(37 * 23), under(61 * 29);
    uint32_t seed = 77;
    for (uint32_t& p : px) {
        seed = seed * 1664525u + 1013904223u;
        p = seed;
    }
    for (uint32_t& p : under) {
        seed = seed * 1664525u + 1013904223u;
        p = seed;
    }
    auto src = MakeImage(37, 23, px);
    std::vector<uint32_t> results[2];
    for (int wide = 0; wide < 2; ++wide) {
        // Pass 0 runs with wide kernels disallowed and pass 1 with them allowed; both start from
        // the same source and background pixels, so their result lists must be equal.
        BlitKernels::AllowAvx2(wide == 1);
        auto dst = MakeImage(61, 29, under);
        dst->BlitImageStretched(src.get(), Rect(-3, 1, 59, 27), Rect(1, 2, 30, 20), Rect(0, 0, 61, 29), Color::White, 0,
                                false);
        dst->BlitImageStretched(src.get(), Rect(5, 3, 19, 11), Rect(0, 0, 37, 23), Rect(0, 0, 61, 29), Color::White, 0,
                                false);
        // The plain blits cover mode 0, mode 1, a source with forced flags and an opaque
        // destination, so each kernel variant takes part.
        dst->BlitImage(src.get(), 20, 3, Rect(0, 0, 37, 23), Color::White, 0);
        dst->BlitImage(src.get(), 2, 5, Rect(0, 0, 37, 23), Color::White, 1);
        src->ForceTransAlphaFlags(true, false);
        dst->BlitImage(src.get(), 9, 1, Rect(0, 0, 37, 23), Color::White, 1);
        // src is put back with mForcedMode cleared and its bits marked changed before the opaque
        // blit, so each pass starts from the same source state.
        src->mForcedMode = false;
        src->MarkBitsChanged();
        auto opaque = MakeImage(61, 29, 0xFF000000u);
        opaque->BlitImage(src.get(), 3, 2, Rect(0, 0, 37, 23), Color::White, 0);
        results[wide] = Pixels(*dst);
        std::vector<uint32_t> o = Pixels(*opaque);
        // The opaque image's pixels are appended so that one comparison covers both destinations.
        results[wide].insert(results[wide].end(), o.begin(), o.end());
    }
    // Wide kernels are allowed again so the switch does not carry over into later tests.
    BlitKernels::AllowAvx2(true);
    EXPECT_EQ(results[0], results[1]);
}
