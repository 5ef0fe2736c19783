#include "DisplayFixture.h"

#include "engine/display/TextureData.h"
#include "engine/graphics/PolygonPoint.h"
#include "engine/graphics/TexturedVertex.h"

using namespace Kivo;
using qvtest::DisplayRig;
using Cmd = plat::Device3D::Command;

namespace {

// A driver in 3D mode whose device records what it is asked to draw.
struct Rig3D : DisplayRig {
    explicit Rig3D(const plat::DisplayConfig& cfg = plat::DisplayConfig{}) : DisplayRig(cfg)
    {
        plat::RecordDeviceCommands(true);
        driver->mIs3D = true;
        EXPECT_EQ(Init(), 0);
        plat::RecordDeviceCommands(false);
        d3d = driver->mD3DInterface;
        Device()->ClearLog();
    }
    plat::Device3D* Device() { return driver->mD3DInterface->mDevice; }
    std::vector<Cmd> Draws()
    {
        std::vector<Cmd> out;
        for (const Cmd& c : Device()->Log())
            if (c.kind == Cmd::DrawPrimitive)
                out.push_back(c);
        return out;
    }
    D3DInterface* d3d = nullptr;
};

void Paint(MemoryImage& img, int w, int h, uint32_t argb)
{
    img.ResetToSize(w, h);
    std::fill_n(img.GetPixelBits(), size_t(w) * h, argb);
    img.MarkBitsChanged();
}

} // namespace

TEST(D3DInterface, DeviceLimitsAndOfferedFormats)
{
    struct Case {
        uint32_t maxW, minW, aspect;
        int32_t expectMax, expectMin, expectAspect;
    };
    for (const Case& c : {Case{0, 0, 0, 64, 64, 1}, Case{2048, 0, 0, 1024, 1, 65536}, Case{512, 16, 4, 512, 16, 4}}) {
        plat::DisplayConfig cfg;
        cfg.caps3D.maxTextureWidth = cfg.caps3D.maxTextureHeight = c.maxW;
        cfg.caps3D.minTextureWidth = cfg.caps3D.minTextureHeight = c.minW;
        cfg.caps3D.maxTextureAspectRatio = c.aspect;
        cfg.caps3D.textureFormats = {plat::PixelFormat::XRGB8888(), plat::PixelFormat::RGB565(),
                                     plat::PixelFormat::P8()};
        Rig3D rig(cfg);
        EXPECT_EQ(gMaxTextureWidth, c.expectMax);
        EXPECT_EQ(gMinTextureHeight, c.expectMin);
        EXPECT_EQ(gMaxTextureAspectRatio, c.expectAspect);
        // X8R8G8B8 is not A8R8G8B8; palettes need the alpha-palette capability.
        EXPECT_EQ(gTextureFormats, uint32_t(kTexR5G6B5));
    }
}

TEST(D3DInterface, UntexturedPrimitivesAndClipping)
{
    Rig3D rig;
    rig.d3d->FillRect(Rect(10, 20, 5, 3), Color(255, 0, 0), 0);
    rig.d3d->DrawLine(0, 0, 10, 0, Color::White, 1);
    // The scene is open, blending set per call: additive for the line.
    uint32_t dest = 0;
    rig.Device()->GetRenderState(plat::D3DRENDERSTATE_DESTBLEND, &dest);
    EXPECT_EQ(dest, plat::D3DBLEND_ONE);
    EXPECT_TRUE(rig.d3d->mSceneOpen);
    PolygonPoint two[2] = {{0, 0}, {5, 5}};
    rig.d3d->FillPolygon(two, 2, nullptr, Color::White, 0, 0, 0);
    PolygonPoint tri[3] = {{0, 0}, {10, 0}, {0, 10}};
    Rect away(50, 50, 10, 10);
    rig.d3d->FillPolygon(tri, 3, &away, Color::White, 0, 0, 0);
    std::vector<Cmd> draws = rig.Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].a, plat::D3DPT_TRIANGLESTRIP);
    const float rect[4][2] = {{9.5f, 19.5f}, {9.5f, 22.5f}, {14.5f, 19.5f}, {14.5f, 22.5f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(draws[0].vertices[i].x, rect[i][0]);
        EXPECT_FLOAT_EQ(draws[0].vertices[i].y, rect[i][1]);
        EXPECT_EQ(draws[0].vertices[i].diffuse, 0xFFFF0000u);
    }
    EXPECT_EQ(draws[1].a, plat::D3DPT_LINESTRIP);
    EXPECT_FLOAT_EQ(draws[1].vertices[2].x, 10.5f);
    EXPECT_FLOAT_EQ(draws[1].vertices[2].y, 0.5f);

    // Clipping interpolates colours byte by byte, truncating.
    rig.Device()->ClearLog();
    PolygonPoint edge[3] = {{0, 0}, {20, 0}, {0, 20}};
    Rect half(0, 0, 10, 30);
    rig.d3d->FillPolygon(edge, 3, &half, Color(0xFF, 0, 0, 0xFF), 0, 100, 100);
    rig.d3d->FillPolygon(edge, 3, &half, Color::White, 0, 0, 0);
    draws = rig.Draws();
    ASSERT_EQ(draws.size(), 1u); // the first one lies wholly outside
    EXPECT_EQ(draws[0].a, plat::D3DPT_TRIANGLEFAN);
    for (const plat::TLVertex& v : draws[0].vertices)
        EXPECT_LE(v.x, 10.0f);

    // Nothing is drawn and no scene opened while the application is minimised.
    rig.d3d->FinishScene();
    rig.Device()->ClearLog();
    rig.host.minimized = true;
    rig.d3d->FillRect(Rect(0, 0, 5, 5), Color::White, 0);
    EXPECT_TRUE(rig.Device()->Log().empty());
    EXPECT_FALSE(rig.d3d->mSceneOpen);
}

TEST(D3DInterface, TexturedBlitsByPieces)
{
    Rig3D rig;
    MemoryImage small, big;
    Paint(small, 64, 64, 0xFF808080);
    Paint(big, 800, 600, 0xFF203040);

    // 250 triangles of a one-piece image go out in lists of 100, 100 and 50.
    std::vector<TexturedVertex> tris(750, TexturedVertex{1, 1, 0.5f, 0.5f, 0});
    rig.d3d->BltTriangles(tris.data(), 250, Color::White, 0, &small, 0, 0, false);
    std::vector<Cmd> draws = rig.Draws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].vertices.size(), 300u);
    EXPECT_EQ(draws[2].vertices.size(), 150u);
    EXPECT_EQ(draws[0].vertices[0].diffuse, 0xFFFFFFFFu); // colour 0 takes the call's colour

    // A triangle of the 800 × 600 image across piece columns 0 and 1: two clipped fans.
    rig.Device()->ClearLog();
    TexturedVertex across[3] = {{0, 0, 0.30f, 0.0f, 0}, {10, 0, 0.34f, 0.0f, 0}, {0, 10, 0.30f, 0.04f, 0}};
    rig.d3d->BltTriangles(across, 1, Color::White, 0, &big, 0, 0, true);
    draws = rig.Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].a, plat::D3DPT_TRIANGLEFAN);
    EXPECT_NE(draws[0].texture, draws[1].texture);

    // An unscaled blit at the image corner: one quad per piece, half a pixel up and left.
    rig.Device()->ClearLog();
    rig.d3d->Blt(&big, 10, 20, Rect(0, 0, 800, 600), Color::White, 0, false);
    draws = rig.Draws();
    EXPECT_EQ(draws.size(), 40u);
    EXPECT_FLOAT_EQ(draws[0].vertices[0].x, 9.5f);
    EXPECT_FLOAT_EQ(draws[0].vertices[0].y, 19.5f);
    EXPECT_FLOAT_EQ(draws[0].vertices[3].x, 9.5f + 256);
    EXPECT_FLOAT_EQ(draws[0].vertices[3].u, 1.0f);

    // The matrix blit: centred puts the rect's centre at (x, y) without the half pixel.
    rig.Device()->ClearLog();
    Matrix3x3 identity;
    rig.d3d->BltMatrix(&small, nullptr, Color::White, 0, Rect(0, 0, 64, 64), identity, false, 100, 100, true);
    rig.d3d->BltMatrix(&small, nullptr, Color::White, 0, Rect(0, 0, 64, 64), identity, false, 100, 100, false);
    draws = rig.Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_FLOAT_EQ(draws[0].vertices[0].x, 68.0f);
    EXPECT_FLOAT_EQ(draws[1].vertices[0].x, 99.5f);
}

TEST(D3DInterface, FailedCallSwitches3DOffAtThePresent)
{
    Rig3D rig;
    plat::SurfaceDesc lock;
    rig.driver->mDrawSurface->Lock(nullptr, &lock, plat::DDLOCK_WAIT);
    rig.d3d->FillRect(Rect(0, 0, 5, 5), Color::White, 0);
    rig.driver->mDrawSurface->Unlock();
    EXPECT_EQ(D3DInterface::ErrorText(), "DrawPrimitive (Rect): DDERR_SURFACEBUSY");
    uint32_t type = 0, size = 256;
    char text[256] = {};
    ASSERT_TRUE(rig.host.registry.ReadValue(plat::HKEY_CURRENT_USER, "SOFTWARE\\Tolmerry Interactive\\Qvt\\Test3D",
                                            "RuntimeError", type, text, size));
    EXPECT_STREQ(text, "DrawPrimitive (Rect): DDERR_SURFACEBUSY");
    // Finishing the scene keeps the error for the present to act on.
    rig.d3d->FinishScene();
    EXPECT_FALSE(D3DInterface::ErrorText().empty());
    EXPECT_FALSE(rig.driver->Redraw());
    EXPECT_FALSE(rig.driver->mIs3D);
    ASSERT_EQ(rig.Init(), 0); // the application re-initialises without 3D
    EXPECT_TRUE(rig.driver->Redraw());
}
