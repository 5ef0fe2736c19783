/*
 * Checks the pixel arithmetic of the image drawing calls (rectangle fill, plain and antialiased
 * lines, coverage spans and image blits) against exact 32-bit ARGB values. The normal-mode
 * expectations follow one blend: A = da + (255 - da) * sa / 255, h = 255 * sa / A, and each colour
 * channel is (d * (256 - h) + s * h) / 256, except that blits round the two blue terms separately.
 * Several tests send the same pixels down two paths, either fast or vector and general or
 * per-pixel, choosing it through ForceTransAlphaFlags or BlitKernels::AllowAvx2, and require
 * identical output. Every image is built fresh by MakeImage and read back through Px or Pixels.
 */
#include <gtest/gtest.h>

#include "GraphicsTestUtil.h"
#include "engine/graphics/BlitKernels.h"
#include "engine/graphics/Graphics.h"

using namespace Kivo;
using namespace Kivo::test;

TEST(FillTest, BlendRoundingAndOpaqueFill)
{
    // Each case fills only pixel (1,0) of a two-pixel image and requires pixel (0,0) to keep dest.
    // Case one has A = 255 and h = 128, so green is (255*128 + 0*128)/256 = 127 = 0x7F. The fill
    // rounds blue together with its terms, so case three gives 0x80, where the same pixels blitted
    // give 0x7F.
    struct Case {
        uint32_t dest;
        Color color;
        uint32_t expect;
    } cases[] = {
        {0xFFFFFFFF, Color(255, 0, 0, 128), 0xFFFF7F7F},     // opaque destination: h = k
        {0x00000000, Color(255, 0, 0, 128), 0x80FE0000},     // transparent: A = 128, h = 255
        {0xFF010101, Color(255, 255, 255, 128), 0xFF808080}, // form F in every channel
        {0x12345678, Color(1, 2, 3, 255), 0xFF010203},       {0x12345678, Color(1, 2, 3, 0), 0x12345678},
    };
    for (const Case& c : cases) {
        auto img = MakeImage(2, 1, c.dest);
        int before = img->mBitsChangedCount;
        img->FillRect(Rect(1, 0, 1, 1), c.color, 1); // the mode is ignored
        EXPECT_EQ(Px(*img, 1, 0), c.expect) << std::hex << c.dest;
        EXPECT_EQ(Px(*img, 0, 0), c.dest);
        // Even the alpha-0 case, which leaves the pixel unchanged, must raise the change counter.
        EXPECT_GT(img->mBitsChangedCount, before);
    }
    auto img = MakeImage(2, 2, 0xFFFFFFFFu);
    // ClearRect writes zero, alpha included, over the whole second row instead of blending.
    img->ClearRect(Rect(0, 1, 2, 1));
    EXPECT_EQ(Pixels(*img), (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 0, 0}));
}

TEST(LineTest, PlainAdditiveAndAxisLines)
{
    auto img = MakeImage(5, 3, 0xFF000000u);
    img->DrawLine(0, 0, 4, 2, Color::White, 0);
    // Opaque white over opaque black lands on 0xFE, not 0xFF: A = 255 gives h = 255, and 255 * 255
    // / 256 = 254. The diagonal steps one row every two columns, covering (0,0), (1,0), (2,1),
    // (3,1) and (4,2).
    const uint32_t W = 0xFFFEFEFE, B = 0xFF000000;
    EXPECT_EQ(Pixels(*img), (std::vector<uint32_t>{W, W, B, B, B, B, B, W, W, B, B, B, B, B, W}));

    auto add = MakeImage(5, 3, 0x000A141Eu);
    // Drawn backwards from (4,2). Additive white saturates every channel, alpha included, to 0xFF
    // on the pixels it covers, while (1,1) is off the path and keeps its transparent value.
    add->DrawLine(4, 2, 0, 0, Color::White, 1);
    EXPECT_EQ(Px(*add, 2, 1), 0xFFFFFFFFu);
    EXPECT_EQ(Px(*add, 1, 1), 0x000A141Eu);
    EXPECT_EQ(Px(*add, 4, 2), 0xFFFFFFFFu);

    auto half = MakeImage(3, 3, 0xFFFFFFFFu);
    half->DrawLine(0, 0, 2, 2, Color(200, 100, 0, 128), 0);
    // A = 255 and h = 128, so red is (255*128 + 200*128)/256 = 227 = 0xE3, green (255 +
    // 100)*128/256 = 177 = 0xB1 and blue 255*128/256 = 127 = 0x7F.
    EXPECT_EQ(Px(*half, 1, 1), 0xFFE3B17Fu);
    EXPECT_EQ(Px(*half, 1, 0), 0xFFFFFFFFu);

    auto dot = MakeImage(3, 3, 0u);
    // A zero-length line draws its single pixel, and the horizontal line covers its whole row.
    // Both write the colour exactly, as the opaque fill does, instead of the 0xFE of the diagonal.
    dot->DrawLine(1, 1, 1, 1, Color(1, 2, 3), 0);
    dot->DrawLine(0, 2, 2, 2, Color(4, 5, 6), 0);
    EXPECT_EQ(Pixels(*dot), (std::vector<uint32_t>{0, 0, 0, 0, 0xFF010203, 0, 0xFF040506, 0xFF040506, 0xFF040506}));

    auto other = MakeImage(3, 3, 0u);
    other->DrawLine(0, 0, 2, 1, Color::White, 2); // unknown mode: nothing
    EXPECT_EQ(Pixels(*other), std::vector<uint32_t>(9, 0));
}

TEST(LineTest, AntialiasedLine)
{
    auto img = MakeImage(5, 3, 0xFF000000u);
    // Covered pixels come out either full, F (0xFE), or split into near halves, L (0x7E) and H
    // (0x7F), across neighbouring rows. The end pixel (4,2) is L.
    img->DrawAntialiasedLine(0, 0, 4, 2, Color::White, 0);
    const uint32_t F = 0xFFFEFEFE, L = 0xFF7E7E7E, H = 0xFF7F7F7F, B = 0xFF000000;
    EXPECT_EQ(Pixels(*img), (std::vector<uint32_t>{F, L, B, B, B, B, H, F, L, B, B, B, B, H, L}));
    auto add = MakeImage(5, 3, 0xFF000000u);
    int before = add->mBitsChangedCount;
    // In additive mode over opaque black the antialiased line leaves every pixel as it was, yet it
    // must still raise the change counter.
    add->DrawAntialiasedLine(0, 0, 4, 2, Color::White, 1);
    EXPECT_EQ(Pixels(*add), std::vector<uint32_t>(15, B));
    EXPECT_GT(add->mBitsChangedCount, before);
}

TEST(FillTest, SpansWithCoverage)
{
    auto img = MakeImage(3, 2, 0xFFFFFFFFu);
    // Only row 1, columns 0 to 2, is touched. The coverage read for those pixels is row 1, columns
    // 1 to 3 (128, 255, 0), one column right of the span's x. A value of 128 blends red like a
    // half-alpha fill (0xFFFF7F7F), 255 replaces the pixel with red, and 0 leaves it white.
    PixelSpan span{1, 0, 3};
    uint8_t coverage[2][4] = {{0, 0, 0, 0}, {0, 128, 255, 0}};
    img->FillSpansWithCoverage(&span, 1, Color(255, 0, 0, 255), 0, &coverage[0][0], -1, 0, 4, 0);
    EXPECT_EQ(Pixels(*img),
              (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF7F7F, 0xFFFF0000, 0xFFFFFFFF}));
}

TEST(BlitTest, NormalBlitForms)
{
    // Each case blits one pixel onto a destination forced to the general path. A tint of
    // (128,128,128) halves 0xC86432 to 100, 50 and 25, and h = 255 then gives 99, 49 and 24, which
    // is 0x633118. A tint alpha of zero or a source alpha of zero leaves the destination as it
    // was.
    struct Case {
        uint32_t dest, src;
        Color tint;
        uint32_t expect;
    } cases[] = {
        {0x00000000, 0x80FF0000, Color::White, 0x80FE0000},
        {0xFF010101, 0x80FFFFFF, Color::White, 0xFF80807F}, // blue rounds each term
        {0xFF000000, 0xFFC86432, Color(128, 128, 128, 255), 0xFF633118},
        {0xFF000000, 0xFFC86432, Color(255, 0, 128, 255), 0xFFC60018},
        {0xFF000000, 0xFFC86432, Color(255, 0, 128, 0), 0xFF000000},
        {0x11223344, 0x00FFFFFF, Color::White, 0x11223344},
    };
    for (const Case& c : cases) {
        auto dst = MakeImage(1, 1, c.dest);
        dst->ForceTransAlphaFlags(true, true);
        auto src = MakeImage(1, 1, c.src);
        dst->BlitImage(src.get(), 0, 0, Rect(0, 0, 1, 1), c.tint, 0);
        EXPECT_EQ(Px(*dst, 0, 0), c.expect) << std::hex << c.src << " tint " << c.tint.ToInt();
        // Blitting from an image marks that image as used as a source.
        EXPECT_TRUE(src->mUsedAsSource);
    }
}

// The run path copies opaque pixels exactly; the general path blends them with h = 255, which
// rounds blue down. Partial and transparent pixels come out the same on both paths.
TEST(BlitTest, OpaqueDestinationRunPath)
{
    std::vector<uint32_t> px;
    for (int i = 0; i < 300; ++i)
        px.push_back(0xFF102030u + uint32_t(i));
    for (int i = 0; i < 20; ++i)
        px.push_back(0u);
    for (int i = 0; i < 40; ++i)
        px.push_back((uint32_t(i * 6 + 1) << 24) | 0x00C08040u);
    auto src = MakeImage(360, 1, px);
    auto fast = MakeImage(360, 1, 0xFF405060u);
    auto general = MakeImage(360, 1, 0xFF405060u);
    // Forcing these flags sends this copy down the general path, so the two paths can be compared
    // on the same data.
    general->ForceTransAlphaFlags(true, false);
    fast->BlitImage(src.get(), 0, 0, Rect(0, 0, 360, 1), Color::White, 0);
    general->BlitImage(src.get(), 0, 0, Rect(0, 0, 360, 1), Color::White, 0);
    std::vector<uint32_t> f = Pixels(*fast), g = Pixels(*general);
    EXPECT_EQ(std::vector<uint32_t>(f.begin(), f.begin() + 300), std::vector<uint32_t>(px.begin(), px.begin() + 300));
    // The general path blends the opaque first pixel with h = 255. Blue is 0x60*1/256 +
    // 0x30*255/256 = 0 + 47 = 0x2F, which differs from the exact copy.
    EXPECT_EQ(g[0], 0xFF10202Fu);
    EXPECT_EQ(std::vector<uint32_t>(f.begin() + 300, f.end()), std::vector<uint32_t>(g.begin() + 300, g.end()));
    EXPECT_EQ(f[330], 0xFF5E5B58u); // alpha 61 over 0x405060: red 94, green 91, blue 73 + 15
    // Pixels 300 to 319 are fully transparent and leave the destination colour in place.
    EXPECT_EQ(Px(*fast, 310, 0), 0xFF405060u);
    // A cut inside the long run starts mid-run.
    auto part = MakeImage(10, 1, 0xFF000000u);
    part->BlitImage(src.get(), 0, 0, Rect(295, 0, 10, 1), Color::White, 0);
    // Destination pixel 4 is source pixel 299, the last of the opaque run. Pixel 5 is source pixel
    // 300, which is transparent, so it stays black.
    EXPECT_EQ(Px(*part, 4, 0), 0xFF102030u + 299);
    EXPECT_EQ(Px(*part, 5, 0), 0xFF000000u);
}

TEST(BlitTest, AdditiveForms)
{
    // The destination alpha is kept (0x4D, 0x00) and channels saturate: red 0xC8 + 0x64 caps at
    // 0xFF. A source with partial alpha is scaled by alpha/256 first, so red is 255*128/256 = 127,
    // and adding 10 gives 0x89. The tint multiplies through both colour and alpha: green is 0x64 *
    // 128/256 * 128/256 = 25 = 0x19.
    struct Case {
        uint32_t dest, src;
        Color tint;
        uint32_t expect;
    } cases[] = {
        {0x4DC8C8C8, 0xFF640032, Color::White, 0x4DFFC8FA},
        {0x000A0A0A, 0x80FF8040, Color::White, 0x00894A2A},
        {0x00000000, 0xFFC86432, Color(255, 128, 0, 128), 0x00641900},
        {0x00000000, 0x80C86432, Color(255, 128, 0, 128), 0x00320C00},
    };
    for (const Case& c : cases) {
        auto dst = MakeImage(1, 1, c.dest);
        std::vector<uint32_t> px = {c.src, 0xFF000000u}; // second pixel keeps flags honest for opaque sources
        auto src = MakeImage(2, 1, px);
        dst->BlitImage(src.get(), 0, 0, Rect(0, 0, 1, 1), c.tint, 1);
        EXPECT_EQ(Px(*dst, 0, 0), c.expect) << std::hex << c.src;
    }
    // Without partial alpha the source is added whatever its alpha.
    auto dst = MakeImage(1, 1, 0x00010101u);
    auto src = MakeImage(1, 1, 0x00102030u);
    src->ForceTransAlphaFlags(true, false);
    dst->BlitImage(src.get(), 0, 0, Rect(0, 0, 1, 1), Color::White, 1);
    EXPECT_EQ(Px(*dst, 0, 0), 0x00112131u);
    // Mode 5 is no known mode, so the pixel keeps the value from the previous blit.
    dst->BlitImage(src.get(), 0, 0, Rect(0, 0, 1, 1), Color::White, 5);
    EXPECT_EQ(Px(*dst, 0, 0), 0x00112131u);
}

TEST(BlitTest, PaletteSourceMatchesTrueColour)
{
    // Six pixels with three distinct colours. For each mode and tint, blitting from the palette
    // copy must give the same pixels as blitting from the plain copy.
    std::vector<uint32_t> px = {0x80FF0000, 0xFF00FF00, 0x00000000, 0x400000FF, 0xFF00FF00, 0x80FF0000};
    for (int mode = 0; mode < 2; ++mode)
        for (const Color& tint : {Color::White, Color(100, 100, 100, 200), Color(10, 200, 30, 255)}) {
            auto plain = MakeImage(3, 2, px);
            auto pal = MakeImage(3, 2, px);
            ASSERT_TRUE(pal->MakePalletized());
            auto a = MakeImage(3, 2, 0x80406080u);
            auto b = MakeImage(3, 2, 0x80406080u);
            a->BlitImage(plain.get(), 0, 0, Rect(0, 0, 3, 2), tint, mode);
            b->BlitImage(pal.get(), 0, 0, Rect(0, 0, 3, 2), tint, mode);
            EXPECT_EQ(Pixels(*a), Pixels(*b));
            EXPECT_TRUE(pal->HasPaletteForm()); // read through the palette, not expanded
        }
}

TEST(BlitTest, ClippedAtEveryEdge)
{
    std::vector<uint32_t> px(16);
    for (uint32_t i = 0; i < 16; ++i)
        px[i] = 0xFF000000u | (i + 1);
    auto src = MakeImage(4, 4, px);
    struct Case {
        int x, y;
    } cases[] = {{-2, 1}, {4, 1}, {1, -2}, {1, 4}, {-3, -3}, {5, 5}};
    for (const Case& c : cases) {
        for (int mode = 0; mode < 2; ++mode) {
            auto dst = MakeImage(6, 6, 0xFF000000u);
            Graphics g(dst.get());
            g.SetDrawMode(mode);
            g.DrawImage(src.get(), c.x, c.y);
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 6; ++x) {
                    int sx = x - c.x, sy = y - c.y;
                    // The expected value is the source pixel at (x - cx, y - cy) when that lies
                    // inside the 4x4 source, and otherwise the untouched black.
                    uint32_t expect = (sx >= 0 && sy >= 0 && sx < 4 && sy < 4) ? px[size_t(sy * 4 + sx)] : 0xFF000000u;
                    ASSERT_EQ(Px(*dst, x, y), expect) << c.x << "," << c.y << " at " << x << "," << y;
                }
            // Index 36 = 6*6 is the word just past the last pixel, so any write beyond the clipped
            // area would overwrite the guard value.
            EXPECT_EQ(dst->mBits[36], MemoryImage::kGuardWord);
        }
    }
}

TEST(BlitTest, WholeRowsMatchPixelByPixel)
{
    // Rows go through the vector kernels; single pixels through the per-pixel formulas.
    uint32_t seed = 99;
    // A linear congruential generator with a fixed seed gives repeatable pseudo-random pixels.
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    const int n = 37;
    std::vector<uint32_t> src(n), dst(n);
    for (int i = 0; i < n; ++i) {
        src[size_t(i)] = next();
        dst[size_t(i)] = next();
    }
    // Plant a fully transparent source pixel, an opaque source pixel and an opaque destination
    // pixel, so that those special cases fall in the middle of the row.
    src[3] &= 0x00FFFFFF;
    src[4] |= 0xFF000000;
    dst[5] |= 0xFF000000;
    struct Case {
        int mode;
        bool opaqueDest, partialSource;
    } cases[] = {{0, true, true}, {0, false, true}, {1, false, true}, {1, false, false}};
    for (const Case& c : cases) {
        std::vector<uint32_t> d = dst;
        if (c.opaqueDest)
            for (uint32_t& p : d)
                p |= 0xFF000000;
        auto s = MakeImage(n, 1, src);
        // For mode 1, the cases with and without partial source alpha cover both additive forms.
        s->ForceTransAlphaFlags(true, c.partialSource);
        auto row = MakeImage(n, 1, d);
        auto single = MakeImage(n, 1, d);
        if (!c.opaqueDest) {
            row->ForceTransAlphaFlags(true, true);
            single->ForceTransAlphaFlags(true, true);
        }
        row->BlitImage(s.get(), 0, 0, Rect(0, 0, n, 1), Color::White, c.mode);
        for (int i = 0; i < n; ++i)
            single->BlitImage(s.get(), i, 0, Rect(i, 0, 1, 1), Color::White, c.mode);
        EXPECT_EQ(Pixels(*row), Pixels(*single)) << c.mode << c.opaqueDest << c.partialSource;
    }
}

TEST(BlitTest, EveryAlphaPairMatchesPixelByPixel)
{
    // Source alpha by column, destination alpha by row: the vector division of the general
    // blend must agree with the tables for every pair, at each vector width.
    std::vector<uint32_t> src(256 * 256), dst(256 * 256);
    uint32_t seed = 5;
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Column x sets the source alpha and row y the destination alpha, so the 256x256 image
            // holds every alpha pair once. The colour bits come from the generator.
            src[y * 256 + x] = (x << 24) | (seed & 0xFFFFFF);
            dst[y * 256 + x] = (y << 24) | ((seed >> 8) & 0xFFFFFF);
        }
    auto s = MakeImage(256, 256, src);
    auto single = MakeImage(256, 256, dst);
    uint32_t* bits = single->GetPixelBits();
    for (size_t i = 0; i < src.size(); ++i) {
        uint32_t sa = src[i] >> 24;
        // Skipping source alpha 0 leaves the pixel as it is and avoids dividing by A = 0 when both
        // alphas are zero.
        if (sa == 0)
            continue;
        uint32_t d = bits[i], da = d >> 24;
        // For example, with da = 64 and sa = 128: A = 64 + 191*128/255 = 64 + 95 = 159, and h =
        // 255*128/159 = 205.
        uint32_t A = da + (255 - da) * sa / 255, h = 255 * sa / A;
        uint32_t r = (((d >> 16) & 0xFF) * (256 - h) + ((src[i] >> 16) & 0xFF) * h) / 256;
        uint32_t g = (((d >> 8) & 0xFF) * (256 - h) + ((src[i] >> 8) & 0xFF) * h) / 256;
        // Blue rounds each term on its own, as in the blit expectations above, while red and green
        // round the sum.
        uint32_t b = (d & 0xFF) * (256 - h) / 256 + (src[i] & 0xFF) * h / 256;
        bits[i] = (A << 24) | (r << 16) | (g << 8) | b;
    }
    for (int wide = 0; wide < 2; ++wide) {
        // With wide 0 the AVX2 kernels are disallowed and with wide 1 they are allowed, so both
        // vector widths are checked against the same reference.
        BlitKernels::AllowAvx2(wide == 1);
        auto row = MakeImage(256, 256, dst);
        row->BlitImage(s.get(), 0, 0, Rect(0, 0, 256, 256), Color::White, 0);
        EXPECT_EQ(Pixels(*row), Pixels(*single)) << "wide " << wide;
    }
    // Leave AVX2 allowed for the tests that run after this one.
    BlitKernels::AllowAvx2(true);

    // A fully opaque source over a full-width opaque destination is one copy.
    auto opaque = MakeImage(4, 3, 0xFF123456u);
    auto screen = MakeImage(4, 3, 0xFF000000u);
    screen->BlitImage(opaque.get(), 0, 0, Rect(0, 0, 4, 3), Color::White, 0);
    EXPECT_EQ(Pixels(*screen), std::vector<uint32_t>(12, 0xFF123456u));
}
