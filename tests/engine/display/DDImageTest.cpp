#include "DisplayFixture.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/PixelSpan.h"

#include <cstdlib>
#include <functional>

using namespace Kivo;
using qvtest::DisplayRig;
using qvtest::Paint;

namespace {

plat::DisplayConfig WithFormat(const plat::PixelFormat& pf)
{
    plat::DisplayConfig cfg;
    cfg.desktopFormat = pf;
    return cfg;
}

uint32_t Opaque(int x, int y)
{
    return 0xFF000000u | uint32_t(x * 37 & 0xFF) << 16 | uint32_t(y * 53 & 0xFF) << 8 | uint32_t((x + y) * 11 & 0xFF);
}

const plat::PixelFormat kG16{plat::DDPF_RGB, 16, 0xF800, 0x7C0, 0x3E, 0}; // a 16-bit layout of its own
const plat::PixelFormat kFormats[] = {plat::PixelFormat::XRGB8888(), plat::PixelFormat::RGB565(),
                                      plat::PixelFormat::RGB555(), plat::PixelFormat::BGR565(), kG16};

int ChannelBits(uint32_t mask)
{
    int n = 0;
    for (; mask; mask &= mask - 1)
        ++n;
    return n;
}

} // namespace

TEST(DDImage, SurfaceRoutinesFollowTheSoftwareRoutinesOnEveryFormat)
{
    for (const plat::PixelFormat& pf : kFormats) {
        DisplayRig rig(WithFormat(pf));
        ASSERT_EQ(rig.Init(), 0);
        DDInterface* drv = rig.driver.get();
        // The same drawing into a software image and onto a surface.
        MemoryImage soft;
        DDImage surf(drv);
        Paint(soft, 48, 32, [](int, int) { return 0xFF304050u; });
        Paint(surf, 48, 32, [](int, int) { return 0xFF304050u; });
        ASSERT_TRUE(surf.PrepareSurface());

        DDImage opaque(drv), partial(drv), keyed(drv);
        Paint(opaque, 12, 10, Opaque);
        Paint(partial, 12, 10,
              [](int x, int y) { return uint32_t((x * 20) & 0xFF) << 24 | (Opaque(x, y) & 0xFFFFFF); });
        Paint(keyed, 12, 10, [](int x, int y) { return (x + y) % 3 ? Opaque(x, y) : 0u; });
        PixelSpan spans[2] = {{20, 2, 10}, {21, 4, 6}};
        uint8_t coverage[4 * 16];
        for (int i = 0; i < 64; ++i)
            coverage[i] = uint8_t(i * 4);

        auto draw = [&](Image& dst) {
            Graphics g(&dst);
            g.SetColor(Color(200, 100, 50, 128));
            g.FillRect(1, 1, 20, 8);
            g.DrawImage(&opaque, 2, 2);
            g.DrawImage(&partial, 16, 2);
            g.DrawImage(&keyed, 30, 2);
            dst.BlitImage(&opaque, 2, 14, Rect(0, 0, 12, 10), Color(255, 128, 64, 200), 0);
            dst.BlitImage(&opaque, 16, 14, Rect(0, 0, 12, 10), Color(128, 128, 128), 1);
            dst.BlitImage(&partial, 30, 14, Rect(0, 0, 12, 10), Color(255, 255, 255), 1);
            dst.DrawLine(3, 26, 40, 30, Color(255, 255, 0), 0);
            dst.FillSpansWithCoverage(spans, 2, Color(0, 255, 255), 0, coverage, 0, 18, 16, 0);
        };
        draw(soft);
        draw(surf);
        ASSERT_EQ(surf.mBits, nullptr); // drawn on the surface, software copy dropped
        const uint32_t* a = soft.GetPixelBits();
        const uint32_t* b = surf.GetPixelBits();
        ASSERT_NE(b, nullptr);
        const int tol[3] = {(512 >> ChannelBits(pf.redMask)) + 4, (512 >> ChannelBits(pf.greenMask)) + 4,
                            (512 >> ChannelBits(pf.blueMask)) + 4};
        int bad = 0;
        for (int i = 0; i < 48 * 32 && bad < 5; ++i)
            for (int c = 0; c < 3; ++c) {
                int va = int(a[i] >> (16 - 8 * c) & 0xFF), vb = int(b[i] >> (16 - 8 * c) & 0xFF);
                if (std::abs(va - vb) > tol[c]) {
                    ++bad;
                    ADD_FAILURE() << "format " << pf.bits << "/" << std::hex << pf.greenMask << " pixel (" << std::dec
                                  << i % 48 << ", " << i / 48 << ") channel " << c << ": " << va << " vs " << vb;
                    break;
                }
            }
    }
}

TEST(DDImage, SurfaceMadeFromPixelsKeysAndReadsBack)
{
    DisplayRig rig(WithFormat(plat::PixelFormat::RGB565()));
    ASSERT_EQ(rig.Init(), 0);
    DDInterface* drv = rig.driver.get();

    // The first transparent pixel's value 0 clashes with opaque black: the key becomes the lowest
    // value that no visible pixel converts to.
    DDImage img(drv);
    Paint(img, 4, 1, [](int x, int) {
        static const uint32_t p[] = {0x00000000, 0xFF000000, 0xFF000008, 0xFFFFFFFF};
        return p[x];
    });
    ASSERT_TRUE(img.CreateSurfaceFromBits());
    plat::ColorKey key;
    ASSERT_EQ(img.mSurface->GetColorKey(plat::DDCKEY_SRCBLT, &key), plat::DD_OK);
    EXPECT_EQ(key.low, 2u); // 0 is black, 1 is 0xFF000008's blue
    EXPECT_EQ(img.mSurface->ReadNative(0, 0), 2u);
    EXPECT_EQ(img.mSurface->ReadNative(3, 0), 0xFFFFu);

    // Read back: no bit replication, alpha always 255.
    img.DropSoftwareCopies();
    const uint32_t* back = img.GetPixelBits();
    EXPECT_EQ(back[3], 0xFFF8FCF8u);
    EXPECT_EQ(back[0], 0xFF000010u);
    EXPECT_EQ(back[4], MemoryImage::kGuardWord);

    // Nested access locks once.
    ASSERT_TRUE(img.BeginSurfaceAccess());
    ASSERT_TRUE(img.BeginSurfaceAccess());
    EXPECT_TRUE(img.mSurface->IsLocked());
    img.EndSurfaceAccess();
    EXPECT_TRUE(img.mSurface->IsLocked());
    img.EndSurfaceAccess();
    EXPECT_FALSE(img.mSurface->IsLocked());

    // Changing the software pixels discards the surface without reading it back.
    img.GetPixelBits()[1] = 0xFF00FF00;
    img.MarkBitsChanged();
    EXPECT_EQ(img.mSurface, nullptr);
    EXPECT_EQ(img.GetPixelBits()[1], 0xFF00FF00u);

    // An image with partial alpha stays in software and blends into its pixels.
    DDImage alpha(drv);
    Paint(alpha, 2, 1, [](int, int) { return 0x80FF0000u; });
    EXPECT_FALSE(alpha.CreateSurfaceFromBits());
    alpha.FillRect(Rect(0, 0, 2, 1), Color(0, 0, 255), 0);
    EXPECT_EQ(alpha.mSurface, nullptr);
    EXPECT_EQ(alpha.GetPixelBits()[0], 0xFF0000FFu);

    // ResetToSize keeps the alpha flags as they stand.
    DDImage flags(drv);
    flags.ForceTransAlphaFlags(false, false);
    flags.ResetToSize(3, 3);
    EXPECT_FALSE(flags.mHasTrans);
    EXPECT_FALSE(flags.mHasAlpha);

    // A copy shares no surface and keeps the pixels.
    DDImage src(drv);
    Paint(src, 2, 2, Opaque);
    ASSERT_TRUE(src.PrepareSurface());
    src.DropSoftwareCopies();
    {
        DDImage copy(src);
        EXPECT_EQ(copy.mSurface, nullptr);
        EXPECT_EQ(copy.GetPixelBits()[0] & 0xF8FCF8, Opaque(0, 0) & 0xF8FCF8);
        EXPECT_TRUE(drv->mDDImageSet.count(&copy));
    }
    EXPECT_TRUE(drv->mDDImageSet.count(&src));
    EXPECT_NE(src.mSurface, nullptr);
}

TEST(DDImage, ExactValuesOfTheSurfaceForms)
{
    DisplayRig rig(WithFormat(plat::PixelFormat::RGB565()));
    ASSERT_EQ(rig.Init(), 0);
    DDInterface* drv = rig.driver.get();
    DDImage dst(drv);
    auto reset = [&](uint32_t argb) {
        Paint(dst, 8, 2, [&](int, int) { return argb; });
        ASSERT_TRUE(dst.PrepareSurface());
    };
    auto px = [&](int x, int y = 0) { return dst.mSurface->ReadNative(x, y); };

    reset(0xFFFFFFFF);
    DDImage half(drv);
    Paint(half, 1, 1, [](int, int) { return 0x80000000u; }); // black at alpha 128: the entry is 0
    dst.BlitImage(&half, 0, 0, Rect(0, 0, 1, 1), Color::White, 0);
    EXPECT_EQ(px(0), 0x7BEFu); // every field halved

    reset(0xFF000000);
    dst.FillRect(Rect(0, 0, 2, 1), Color::White, 0);
    EXPECT_EQ(px(0), 0xFFFFu);
    dst.FillRect(Rect(0, 0, 1, 1), Color(10, 200, 30, 0), 0);
    EXPECT_EQ(px(0), 0xFFFFu); // alpha 0 changes nothing
    dst.FillRect(Rect(2, 0, 1, 1), Color(200, 200, 200), 1);
    dst.FillRect(Rect(2, 0, 1, 1), Color(200, 200, 200), 1);
    EXPECT_EQ(px(2), 0xFFFFu); // additive saturates
    dst.DrawLine(3, 0, 7, 1, Color::White, 0);
    EXPECT_EQ(px(3), 0xF7DEu);

    // Mirrored: the first source column lands at the right end.
    reset(0xFF000000);
    DDImage two(drv);
    Paint(two, 2, 1, [](int x, int) { return x ? 0xFF0000FFu : 0xFFFF0000u; });
    dst.BlitImageMirrored(&two, 0, 0, Rect(0, 0, 2, 1), Color::White, 0);
    EXPECT_EQ(px(0), 0x001Fu);
    EXPECT_EQ(px(1), 0xF800u);

    // Quick stretch of 2 columns onto 4 samples fx, fx, fx + 1, fx + 1.
    dst.BlitImageStretched(&two, Rect(2, 0, 4, 1), Rect(0, 0, 2, 1), Rect(0, 0, 8, 2), Color(255, 255, 255, 255), 0,
                           true);
    EXPECT_EQ(px(2), 0xF800u);
    EXPECT_EQ(px(3), 0xF800u);
    EXPECT_EQ(px(4), 0x001Fu);
    EXPECT_EQ(px(5), 0x001Fu);

    // Plain copy of a keyed source leaves its transparent pixels alone.
    reset(0xFF00FF00);
    DDImage holes(drv);
    Paint(holes, 2, 1, [](int x, int) { return x ? 0u : 0xFFFF0000u; });
    dst.BlitImage(&holes, 0, 0, Rect(0, 0, 2, 1), Color::White, 0);
    EXPECT_EQ(px(0), 0xF800u);
    EXPECT_EQ(px(1), 0x07E0u);

    // A destination with transparency is drawn in software, not on its surface.
    DDImage transparent(drv);
    Paint(transparent, 2, 1, [](int x, int) { return x ? 0u : 0xFF00FF00u; });
    transparent.BlitImage(&two, 0, 0, Rect(0, 0, 2, 1), Color::White, 0);
    EXPECT_EQ(transparent.mSurface, nullptr);
    EXPECT_GE(transparent.GetPixelBits()[1], 0xFF0000F0u);

    // Outside 3D a level line from (10.7, 5) to (3.2, 5) is the fill (3, 5, 8, 1).
    DDImage wide(drv);
    Paint(wide, 16, 8, [](int, int) { return 0xFF000000u; });
    ASSERT_TRUE(wide.PrepareSurface());
    wide.DrawLine(10.7, 5, 3.2, 5, Color::White, 0);
    EXPECT_EQ(wide.mSurface->ReadNative(2, 5), 0u);
    EXPECT_EQ(wide.mSurface->ReadNative(3, 5), 0xFFFFu);
    EXPECT_EQ(wide.mSurface->ReadNative(10, 5), 0xFFFFu);
    EXPECT_EQ(wide.mSurface->ReadNative(11, 5), 0u);
}

// On an opaque black destination the surface's rotated blit writes exactly what the software
// one writes: white tints in every channel, other tints in red and blue (green is scaled in
// another order there).
TEST(DDImage, RotatedBlitOnSurfaceMatchesSoftwareOnBlack)
{
    DisplayRig rig(WithFormat(plat::PixelFormat::XRGB8888()));
    ASSERT_EQ(rig.Init(), 0);
    DDInterface* drv = rig.driver.get();
    drv->mIs3D = false;
    MemoryImage src;
    Paint(src, 13, 9, [](int x, int y) {
        return uint32_t(x == 0 || y == 8 ? 0 : 255 - ((x * 29 + y * 7) % 3) * 100) << 24 | (Opaque(x, y) & 0xFFFFFF);
    });
    struct Case {
        double angle;
        float x, y, cx, cy;
        Color tint;
        Rect srcRect;
    };
    const Case cases[] = {
        {0.0, 4, 5, 0, 0, Color::White, Rect(0, 0, 13, 9)},
        {0.0, 4.25f, 5.75f, 0, 0, Color::White, Rect(1, 1, 10, 7)},
        {0.5, 10, 6, 6.5f, 4.5f, Color::White, Rect(0, 0, 13, 9)},
        {-1.2, 12.3f, 9.1f, 3, 2, Color::White, Rect(0, 0, 13, 9)},
        {3.14159, 8, 8, 6, 4, Color::White, Rect(0, 0, 13, 9)},
        {2.0, -3, 20, 6, 4, Color::White, Rect(2, 0, 9, 9)}, // partly off the destination
        {0.8, 9, 7, 5, 5, Color(200, 90, 40, 180), Rect(0, 0, 13, 9)},
        {-2.5, 14, 12, 6, 4, Color(30, 255, 250, 255), Rect(0, 0, 13, 9)},
    };
    for (const Case& c : cases) {
        MemoryImage soft;
        DDImage surf(drv);
        Paint(soft, 32, 28, [](int, int) { return 0xFF000000u; });
        Paint(surf, 32, 28, [](int, int) { return 0xFF000000u; });
        ASSERT_TRUE(surf.PrepareSurface());
        const Rect clip(0, 0, 30, 28);
        soft.BlitImageRotated(&src, c.x, c.y, c.srcRect, clip, c.tint, 0, c.angle, c.cx, c.cy);
        surf.BlitImageRotated(&src, c.x, c.y, c.srcRect, clip, c.tint, 0, c.angle, c.cx, c.cy);
        ASSERT_EQ(surf.mBits, nullptr) << c.angle; // drawn on the surface
        const uint32_t mask = c.tint == Color::White ? 0xFFFFFFu : 0xFF00FFu;
        const uint32_t* a = soft.GetPixelBits();
        int drawn = 0;
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 32; ++x) {
                const uint32_t want = a[y * 32 + x] & 0xFFFFFF, got = surf.mSurface->ReadNative(x, y);
                drawn += want != 0;
                ASSERT_EQ(got & mask, want & mask) << "angle " << c.angle << " at (" << x << ", " << y << ")";
            }
        EXPECT_GT(drawn, 20) << c.angle;
    }
}

TEST(DDImage, RotatedBlitOnSurfaceWeightsIn565)
{
    DisplayRig rig(WithFormat(plat::PixelFormat::RGB565()));
    ASSERT_EQ(rig.Init(), 0);
    DDInterface* drv = rig.driver.get();
    drv->mIs3D = false;
    DDImage dst(drv);
    Paint(dst, 6, 4, [](int, int) { return 0xFFFFFFFFu; });
    ASSERT_TRUE(dst.PrepareSurface());
    MemoryImage black, clear;
    Paint(black, 3, 3, [](int, int) { return 0xFF000000u; });
    Paint(clear, 3, 3, [](int, int) { return 0u; });
    // Angle 0 at an integer position: column 1 of rows 0 and 1 is drawn, each with W = 254,
    // which leaves nothing of the destination in 565.
    dst.BlitImageRotated(&black, 0, 0, Rect(0, 0, 3, 3), Rect(0, 0, 6, 4), Color::White, 0, 0.0, 0, 0);
    EXPECT_EQ(dst.mSurface->ReadNative(0, 0), 0xFFFFu);
    EXPECT_EQ(dst.mSurface->ReadNative(1, 0), 0u);
    EXPECT_EQ(dst.mSurface->ReadNative(1, 1), 0u);
    EXPECT_EQ(dst.mSurface->ReadNative(1, 2), 0xFFFFu);
    EXPECT_EQ(dst.mSurface->ReadNative(2, 0), 0xFFFFu);
    // W = 0 keeps the destination.
    dst.BlitImageRotated(&clear, 3, 0, Rect(0, 0, 3, 3), Rect(0, 0, 6, 4), Color::White, 0, 0.0, 0, 0);
    EXPECT_EQ(dst.mSurface->ReadNative(4, 0), 0xFFFFu);
}
