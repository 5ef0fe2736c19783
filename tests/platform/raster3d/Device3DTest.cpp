#include "platform/raster3d/Direct3D.h"
#include "platform/surface/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace plat;

namespace {

// A small render target with a device on it, and textures made on the same display object.
struct Rig {
    explicit Rig(int w = 8, int h = 8, PixelFormat pf = PixelFormat::XRGB8888())
    {
        dd = new DirectDraw(DisplayConfig{});
        SurfaceDesc d;
        d.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.width = w;
        d.height = h;
        d.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        d.pixelFormat = pf;
        EXPECT_EQ(dd->CreateSurface(d, &target), DD_OK);
        EXPECT_EQ(QueryDirect3D(dd, &d3d), DD_OK);
        EXPECT_EQ(d3d->CreateDevice(target, &dev), DD_OK);
        dev->SetRecording(true);
        dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
        dev->BeginScene();
    }
    ~Rig()
    {
        for (Surface* t : textures)
            t->Release();
        dev->Release();
        d3d->Release();
        target->Release();
        dd->Release();
    }
    Surface* Texture(int w, int h, const std::vector<uint32_t>& argb, PixelFormat pf = PixelFormat::A8R8G8B8())
    {
        SurfaceDesc d;
        d.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.width = w;
        d.height = h;
        d.caps = DDSCAPS_TEXTURE;
        d.caps2 = DDSCAPS2_D3DTEXTUREMANAGE;
        d.pixelFormat = pf;
        Surface* t = nullptr;
        EXPECT_EQ(dd->CreateSurface(d, &t), DD_OK);
        for (int i = 0; i < w * h; ++i)
            t->WriteNative(i % w, i / w, ARGBToNative(argb[i], pf));
        textures.push_back(t);
        return t;
    }
    // A quad as a strip, corners (x0, y0) .. (x1, y1), texture 0..u1, 0..v1.
    HRESULT Quad(float x0, float y0, float x1, float y1, uint32_t colour, float u1 = 1, float v1 = 1)
    {
        TLVertex v[4];
        v[0] = {x0, y0, 0, 1, colour, 0, 0, 0};
        v[1] = {x0, y1, 0, 1, colour, 0, 0, v1};
        v[2] = {x1, y0, 0, 1, colour, 0, u1, 0};
        v[3] = {x1, y1, 0, 1, colour, 0, u1, v1};
        return dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, kTLVertexFVF, v, 4, 0);
    }
    uint32_t At(int x, int y) const { return target->ReadARGB(x, y) & 0xFFFFFF; }

    DirectDraw* dd = nullptr;
    Surface* target = nullptr;
    Direct3D* d3d = nullptr;
    Device3D* dev = nullptr;
    std::vector<Surface*> textures;
};

} // namespace

TEST(Device3D, TopLeftRuleCoversSharedEdgesOnce)
{
    Rig r;
    // Additive blending counts how often a pixel is drawn.
    r.dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    r.dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    r.dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    // The engine's pixel-exact quad: corners at half pixels cover pixels 1..3 exactly.
    ASSERT_EQ(r.Quad(0.5f, 0.5f, 3.5f, 3.5f, 0xFF101010), DD_OK);
    // A quad whose edges lie on pixel centres: its top and left edges belong to it.
    ASSERT_EQ(r.Quad(5, 5, 7, 7, 0xFF101010), DD_OK);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool first = x >= 1 && x <= 3 && y >= 1 && y <= 3;
            bool second = x >= 5 && x <= 6 && y >= 5 && y <= 6;
            EXPECT_EQ(r.At(x, y), first || second ? 0x101010u : 0u) << x << "," << y;
        }
}

TEST(Device3D, TexelCentresFilteringAndAddressing)
{
    Rig r;
    Surface* tex = r.Texture(4, 1, {0xFF000000, 0xFF404040, 0xFF808080, 0xFFC0C0C0});
    r.dev->SetTexture(0, tex);
    // Point sampling of a pixel-aligned quad maps texel i to pixel i.
    ASSERT_EQ(r.Quad(-0.5f, -0.5f, 3.5f, 0.5f, 0xFFFFFFFF), DD_OK);
    EXPECT_EQ(r.At(0, 0), 0x000000u);
    EXPECT_EQ(r.At(1, 0), 0x404040u);
    EXPECT_EQ(r.At(3, 0), 0xC0C0C0u);
    // Linear filtering at texel centres gives the texels; half-way gives the mean.
    r.dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    r.dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFG_LINEAR);
    r.dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    ASSERT_EQ(r.Quad(-0.5f, 0.5f, 3.5f, 1.5f, 0xFFFFFFFF), DD_OK);
    EXPECT_EQ(r.At(1, 1), 0x404040u);
    EXPECT_EQ(r.At(0, 1), 0x000000u);                              // clamped at the left border
    ASSERT_EQ(r.Quad(-0.5f, 1.5f, 7.5f, 2.5f, 0xFFFFFFFF), DD_OK); // two pixels per texel
    EXPECT_EQ(r.At(2, 2), 0x303030u);                              // 3/4 of texel 1 and 1/4 of texel 0
    EXPECT_EQ(r.At(7, 2), 0xC0C0C0u);                              // clamped at the right border
    // Wrap repeats, clamp stretches the border texel.
    r.dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    r.dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFG_POINT);
    r.dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    ASSERT_EQ(r.Quad(-0.5f, 2.5f, 7.5f, 3.5f, 0xFFFFFFFF, 2.0f), DD_OK);
    EXPECT_EQ(r.At(5, 3), 0x404040u);
    r.dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    ASSERT_EQ(r.Quad(-0.5f, 3.5f, 7.5f, 4.5f, 0xFFFFFFFF, 2.0f), DD_OK);
    EXPECT_EQ(r.At(5, 4), 0xC0C0C0u);
}

TEST(Device3D, BlendConfigurationsOfTheCapabilityTest)
{
    struct Case {
        uint32_t src, dst, alphaOp;
        uint32_t first, firstColour, second, secondColour;
        uint32_t expect;
    };
    const Case cases[] = {
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTOP_SELECTARG1, 0xFF0000FF, 0xFFFFFFFF, 0x80FF0000, 0xFFFFFFFF,
         0x80007F},
        {D3DBLEND_ONE, D3DBLEND_ONE, D3DTOP_SELECTARG1, 0xFF404040, 0xFFFFFFFF, 0xFF404040, 0xFFFFFFFF, 0x808080},
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DTOP_SELECTARG1, 0xFF404040, 0xFFFFFFFF, 0x80808080, 0xFFFFFFFF, 0x808080},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DTOP_MODULATE, 0xFF0000FF, 0xFFFFFFFF, 0xFFFF0000, 0x80FFFFFF,
         0x80007F},
        // Additive blending saturates.
        {D3DBLEND_ONE, D3DBLEND_ONE, D3DTOP_SELECTARG1, 0xFFC0C0C0, 0xFFFFFFFF, 0xFF808080, 0xFFFFFFFF, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        Rig r;
        r.dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        r.dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, c.src);
        r.dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, c.dst);
        r.dev->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
        r.dev->SetTexture(0, r.Texture(2, 2, std::vector<uint32_t>(4, c.first)));
        r.Quad(-0.5f, -0.5f, 7.5f, 7.5f, c.firstColour);
        r.dev->SetTexture(0, r.Texture(2, 2, std::vector<uint32_t>(4, c.second)));
        r.Quad(-0.5f, -0.5f, 7.5f, 7.5f, c.secondColour);
        EXPECT_EQ(r.At(3, 3), c.expect) << std::hex << c.src << " " << c.dst;
        EXPECT_EQ(r.At(0, 0), r.At(7, 7));
    }
}

TEST(Device3D, NullTextureTargetsLinesAndClipping)
{
    for (PixelFormat pf : {PixelFormat::XRGB8888(), PixelFormat::RGB565(), PixelFormat::RGB555()}) {
        Rig r(8, 8, pf);
        r.dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        r.dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        r.dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        r.dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // No texture: the vertex colour alone, here far outside the target on three sides.
        ASSERT_EQ(r.Quad(-100.5f, -100.5f, 1.5f, 100.5f, 0xFFFF0000), DD_OK);
        EXPECT_EQ(r.At(0, 7), 0xFF0000u) << pf.bits;
        EXPECT_EQ(r.At(1, 0), 0xFF0000u);
        EXPECT_EQ(r.At(2, 0), 0x000000u);
        // The engine's line: (2, 1) to (6, 1) plus a half-pixel tail lights 2..6 inclusive.
        TLVertex line[3] = {{2, 1, 0, 1, 0xFF00FF00, 0, 0, 0},
                            {6, 1, 0, 1, 0xFF00FF00, 0, 0, 0},
                            {6.5f, 1.5f, 0, 1, 0xFF00FF00, 0, 0, 0}};
        ASSERT_EQ(r.dev->DrawPrimitive(D3DPT_LINESTRIP, kTLVertexFVF, line, 3, 0), DD_OK);
        EXPECT_EQ(r.At(2, 1), 0x00FF00u);
        EXPECT_EQ(r.At(6, 1), 0x00FF00u);
        EXPECT_EQ(r.At(7, 1), 0x000000u);
        EXPECT_EQ(r.At(4, 2), 0x000000u);
    }
}

TEST(Device3D, PrimitiveKindsLogAndErrors)
{
    Rig r;
    TLVertex tri[6] = {{2.5f, 2.5f, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                       {5.5f, 2.5f, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                       {2.5f, 5.5f, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                       {0, 0, 0, 1, 0, 0, 0, 0},
                       {0, 0, 0, 1, 0, 0, 0, 0},
                       {0, 0, 0, 1, 0, 0, 0, 0}};
    r.dev->ClearLog();
    ASSERT_EQ(r.dev->DrawPrimitive(D3DPT_TRIANGLELIST, kTLVertexFVF, tri, 6, D3DDP_WAIT), DD_OK);
    EXPECT_EQ(r.At(3, 3), 0xFFFFFFu);
    EXPECT_EQ(r.At(5, 5), 0u);
    ASSERT_EQ(r.dev->DrawPrimitive(D3DPT_TRIANGLEFAN, kTLVertexFVF, tri, 3, 0), DD_OK);
    ASSERT_EQ(r.dev->Log().size(), 2u);
    EXPECT_EQ(r.dev->Log()[0].a, D3DPT_TRIANGLELIST);
    EXPECT_EQ(r.dev->Log()[0].vertices.size(), 6u);
    EXPECT_FLOAT_EQ(r.dev->Log()[1].vertices[1].x, 5.5f);

    // Culling follows Direct3D's default of counter-clockwise faces when switched on.
    r.dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
    TLVertex ccw[3] = {{0.5f, 5.5f, 0, 1, 0xFF0000FF, 0, 0, 0},
                       {0.5f, 7.5f, 0, 1, 0xFF0000FF, 0, 0, 0},
                       {1.5f, 5.5f, 0, 1, 0xFF0000FF, 0, 0, 0}};
    r.dev->DrawPrimitive(D3DPT_TRIANGLELIST, kTLVertexFVF, ccw, 3, 0);
    EXPECT_EQ(r.At(1, 6), 0u);

    EXPECT_EQ(r.dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0x142, tri, 3, 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(r.dev->DrawPrimitive(9, kTLVertexFVF, tri, 3, 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(r.dev->BeginScene(), D3DERR_SCENE_IN_SCENE);
    ASSERT_EQ(r.dev->EndScene(), DD_OK);
    EXPECT_EQ(r.dev->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
    EXPECT_EQ(r.dev->DrawPrimitive(D3DPT_TRIANGLELIST, kTLVertexFVF, tri, 3, 0), D3DERR_SCENE_NOT_IN_SCENE);
    DeviceDesc caps;
    ASSERT_EQ(r.dev->GetCaps(&caps), DD_OK);
    EXPECT_EQ(caps.maxTextureWidth, 2048u);
    int formats = 0;
    r.dev->EnumTextureFormats([&](const PixelFormat&) { return ++formats < 2; });
    EXPECT_EQ(formats, 2);
}

// The same drawing on a device held to the general per-pixel path and on one device per fill
// level this machine runs (the per-pixel fast path, SSE2, AVX2), with the driver's states; the
// target's width is no multiple of a vector's pixels and its unused byte is set. Textures: each
// layout (32-bit, 565, 4444, another 16-bit format, palette) at two sizes that are no multiples
// of a vector either.
struct LevelRigs {
    static constexpr int W = 75, H = 53;
    static constexpr int kTextures = 2 * 5;
    static constexpr std::pair<int, int> kSizes[2] = {{16, 12}, {37, 23}};

    LevelRigs()
    {
        rigs.push_back(std::make_unique<Rig>(W, H));
        rigs[0]->dev->SetFastPath(false);
        const std::pair<SpanLevel, const char*> levels[] = {
            {SpanLevel::Plain, "plain"}, {SpanLevel::Sse2, "sse2"}, {SpanLevel::Avx2, "avx2"}};
        for (const auto& [level, name] : levels) {
            auto rig = std::make_unique<Rig>(W, H);
            if (!rig->dev->SetSpanLevel(level))
                continue;
            rigs.push_back(std::move(rig));
            names.push_back(name);
        }
        const PixelFormat formats[] = {PixelFormat::A8R8G8B8(), PixelFormat::RGB565(), PixelFormat::A4R4G4B4(),
                                       PixelFormat::RGB555(), PixelFormat::P8()};
        textures.resize(rigs.size());
        for (size_t r = 0; r < rigs.size(); ++r) {
            Rig& rig = *rigs[r];
            for (const auto& [tw, th] : kSizes) {
                std::vector<uint32_t> argb(size_t(tw) * th);
                for (int i = 0; i < tw * th; ++i) {
                    const uint32_t x = uint32_t(i % tw), y = uint32_t(i / tw);
                    const uint32_t a = (x * 37 + y * 11) % 5 == 0 ? 0
                        : (x + y) % 3 == 0                        ? 255
                                                                  : (x * 53 + y * 29) & 0xFF;
                    argb[size_t(i)] = a << 24 | ((x * 16) & 0xFF) << 16 | ((y * 21) & 0xFF) << 8 | ((x * y * 7) & 0xFF);
                }
                for (const PixelFormat& f : formats) {
                    Surface* t = rig.Texture(tw, th, argb, f);
                    if (f.IsPalettized()) {
                        PaletteEntry entries[256];
                        for (int i = 0; i < 256; ++i) {
                            const uint32_t c = argb[size_t(i * 7) % argb.size()];
                            entries[i] = PaletteEntry{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)};
                        }
                        Palette* palette = nullptr;
                        EXPECT_EQ(
                            rig.dd->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_ALPHA, entries, &palette),
                            DD_OK);
                        t->SetPalette(palette);
                        palette->Release();
                        for (int i = 0; i < tw * th; ++i)
                            t->WriteNative(i % tw, i / tw, uint32_t(i * 7 + 3) & 0xFF);
                    }
                    textures[r].push_back(t);
                }
            }
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    rig.target->WriteNative(x, y,
                                            uint32_t(x * 3 + y) << 24 | uint32_t(x * 7 & 0xFF) << 16 |
                                                uint32_t(y * 5) << 8 | uint32_t((x ^ y) * 3 & 0xFF));
            rig.dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
            rig.dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            rig.dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
            rig.dev->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        }
    }
    // Blend 0..2 (alpha, additive, alpha-additive), filter and texture (-1 for none) on every rig.
    void SetState(size_t r, int blend, uint32_t filter, int texture)
    {
        static const uint32_t blends[3][2] = {
            {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {D3DBLEND_ONE, D3DBLEND_ONE}, {D3DBLEND_SRCALPHA, D3DBLEND_ONE}};
        Device3D* dev = rigs[r]->dev;
        dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, blends[blend][0]);
        dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, blends[blend][1]);
        dev->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
        dev->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
        dev->SetTexture(0, texture < 0 ? nullptr : textures[r][size_t(texture)]);
    }
    // Every level's target against the general path's; false (after a few failures) on a difference.
    bool Same(const std::string& what) const
    {
        for (size_t r = 1; r < rigs.size(); ++r) {
            int differing = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const uint32_t a = rigs[r]->target->ReadNative(x, y), g = rigs[0]->target->ReadNative(x, y);
                    if (a != g && ++differing <= 3)
                        ADD_FAILURE() << names[r] << ", " << what << ", at (" << x << ", " << y << "): " << std::hex
                                      << a << " vs " << g;
                }
            if (differing > 0)
                return false;
        }
        return true;
    }
    // Most of the target drawn over, and by the vectorised levels most pixels with their kernels.
    void ExpectCoverage(uint64_t spanPixels) const
    {
        int changed = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                changed += (rigs[0]->target->ReadNative(x, y) >> 24) == 0;
        EXPECT_GT(changed, W * H / 2);
        for (size_t r = 1; r < rigs.size(); ++r)
            if (std::string(names[r]) != "plain") {
                EXPECT_GT(rigs[r]->dev->SpanPixels(), spanPixels) << names[r];
            }
    }

    std::vector<std::unique_ptr<Rig>> rigs; // the general path first
    std::vector<const char*> names = {"general"};
    std::vector<std::vector<Surface*>> textures;
};

// Every blend, both filters, each texture and none, white and tinted diffuse; quads unscaled,
// mirrored, scaled along one axis or both, narrow, clipped by the target and by a viewport, as
// strips, fans and lists, with edges through pixel centres, overlapping, and turned.
TEST(Device3D, FastPathsEqualGeneralPath)
{
    LevelRigs all;
    const int W = LevelRigs::W, H = LevelRigs::H;
    const uint32_t colours[3] = {0xFFFFFFFFu, 0xC0FF8040u, 0x7F20E0FFu};
    int step = 0;
    for (int b = 0; b < 3; ++b)
        for (uint32_t filter : {uint32_t(D3DTFG_POINT), uint32_t(D3DTFG_LINEAR)})
            for (int t = -1; t < LevelRigs::kTextures; ++t)
                for (uint32_t colour : colours) {
                    ++step;
                    const float x0 = float(step * 7 % 61) - 9.5f + float(step % 4) * 0.3f;
                    const float y0 = float(step * 5 % 47) - 6.25f;
                    const float gx = float(int(x0)) - 0.5f, gy = float(int(y0)) + 0.5f;
                    const int tw = t < 0 ? 8 : LevelRigs::kSizes[t / 5].first;
                    const int th = t < 0 ? 8 : LevelRigs::kSizes[t / 5].second;
                    for (size_t r = 0; r < all.rigs.size(); ++r) {
                        Rig& rig = *all.rigs[r];
                        Device3D* dev = rig.dev;
                        all.SetState(r, b, filter, t);
                        // Scaled up, then scaled down with part of the texture, then turned.
                        rig.Quad(x0, y0, x0 + 23.7f, y0 + 17.2f, colour);
                        rig.Quad(x0 + 30, y0 + 3, x0 + 39, y0 + 10, colour, 0.8f, 0.6f);
                        TLVertex fan[4] = {{x0 + 10, y0 + 20, 0, 1, colour, 0, 0, 0},
                                           {x0 + 26, y0 + 24.5f, 0, 1, colour, 0, 1, 0},
                                           {x0 + 21.5f, y0 + 40, 0, 1, colour, 0, 1, 1},
                                           {x0 + 5.5f, y0 + 35.5f, 0, 1, colour, 0, 0, 1}};
                        dev->DrawPrimitive(D3DPT_TRIANGLEFAN, kTLVertexFVF, fan, 4, 0);
                        // On half pixels, as the driver places quads, and on quarter pixels.
                        rig.Quad(gx, gy, gx + 21, gy + 13, colour, 0.75f, 0.9f);
                        rig.Quad(gx + 40.25f, gy + 20.75f, gx + 7.25f, gy + 31.5f, colour, 1.3f, -0.2f);
                        // Unscaled as the driver draws an image, and mirrored.
                        rig.Quad(gx + 3, gy - 4, gx + 3 + float(tw), gy - 4 + float(th), colour);
                        rig.Quad(gx + 45 + float(tw), gy + 9, gx + 45, gy + 9 + float(th), colour);
                        // Scaled along y alone, and narrow quads of every width up to two vectors.
                        rig.Quad(gx + 20, gy + 1, gx + 20 + float(tw), gy + 1 + 2.5f * float(th), colour);
                        for (int w = 1; w <= 17; ++w)
                            rig.Quad(gx + float(w * 3), gy + 30 + float(w % 3), gx + float(w * 4), gy + 33, colour,
                                     float(w) / float(tw), 0.2f);
                        // A quad as a list of two triangles, cut by the other diagonal, in a viewport.
                        dev->SetViewport(Viewport{5, 4, uint32_t(W - 11), uint32_t(H - 9), 0, 1});
                        const float lx = gx + 8, ly = gy + 12, rx = lx + 2 * float(tw), by = ly + 1.5f * float(th);
                        TLVertex list[6] = {{lx, ly, 0, 1, colour, 0, 0, 0}, {rx, ly, 0, 1, colour, 0, 1, 0},
                                            {rx, by, 0, 1, colour, 0, 1, 1}, {lx, ly, 0, 1, colour, 0, 0, 0},
                                            {rx, by, 0, 1, colour, 0, 1, 1}, {lx, by, 0, 1, colour, 0, 0, 1}};
                        dev->DrawPrimitive(D3DPT_TRIANGLELIST, kTLVertexFVF, list, 6, 0);
                        dev->SetViewport(Viewport{0, 0, uint32_t(W), uint32_t(H), 0, 1});
                        // Edges through pixel centres, where the fill rule decides; then two
                        // triangles over one mapping that overlap, so some pixels are drawn twice.
                        const float ix = float(int(x0)) + 30, iy = float(int(y0)) + 2;
                        rig.Quad(ix, iy, ix + 8, iy + 6, colour, 0.5f, 0.5f);
                        TLVertex twice[6] = {
                            {ix, iy, 0, 1, colour, 0, 0, 0},      {ix + 12, iy, 0, 1, colour, 0, 1, 0},
                            {ix, iy + 9, 0, 1, colour, 0, 0, 1},  {ix, iy, 0, 1, colour, 0, 0, 0},
                            {ix + 12, iy, 0, 1, colour, 0, 1, 0}, {ix + 12, iy + 9, 0, 1, colour, 0, 1, 1}};
                        dev->DrawPrimitive(D3DPT_TRIANGLELIST, kTLVertexFVF, twice, 6, 0);
                    }
                    // Compared after each state, since later drawing covers earlier faults.
                    std::ostringstream what;
                    what << "blend " << b << " filter " << filter << " texture " << t << " colour " << std::hex
                         << colour;
                    if (!all.Same(what.str()))
                        return;
                }
    all.ExpectCoverage(400000);
}

// Random triangles off the fine grid and on it, turned and sheared, with texture coordinates
// beyond the texture's edges, under random states.
TEST(Device3D, FastPathsEqualGeneralPathOnRandomTriangles)
{
    LevelRigs all;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto coordinate = [&](float range, bool fine) {
        const float v = float(next() % 100000) / 100000.0f * range - range * 0.2f;
        return fine ? std::round(v * 4) / 4 : v;
    };
    for (int i = 0; i < 400; ++i) {
        const int blend = int(next() % 3), texture = int(next() % (LevelRigs::kTextures + 1)) - 1;
        const uint32_t filter = next() % 2 ? D3DTFG_LINEAR : D3DTFG_POINT;
        const uint32_t colour = next() % 2 ? 0xFFFFFFFFu : (next() | 0x10000000u);
        const bool fine = next() % 3 == 0;
        TLVertex v[4];
        for (TLVertex& p : v) {
            p = TLVertex{coordinate(90, fine),    coordinate(65, fine),   0, 1, colour, 0,
                         coordinate(1.6f, false), coordinate(1.6f, false)};
        }
        const uint32_t kind = next() % 2 ? D3DPT_TRIANGLESTRIP : D3DPT_TRIANGLEFAN;
        for (size_t r = 0; r < all.rigs.size(); ++r) {
            all.SetState(r, blend, filter, texture);
            all.rigs[r]->dev->DrawPrimitive(kind, kTLVertexFVF, v, 4, 0);
        }
        if (!all.Same("triangle " + std::to_string(i)))
            return;
    }
    all.ExpectCoverage(100000);
}
