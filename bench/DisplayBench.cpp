// One full 800 x 600 frame through the display driver (a typical mix drawn, then presented) on the
// software-surface path and on the 3D path, and the software 3D device's textured-quad fill rate
// beside the software blitter drawing the same image. The fill benchmarks report "Mpixels/s";
// the device's reports "vs_blitter", its time over the blitter's for the same pixels.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "engine/display/D3DInterface.h"
#include "engine/display/DDImage.h"
#include "engine/display/DDInterface.h"
#include "engine/display/DisplayHost.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/ImageHost.h"
#include "platform/raster3d/Direct3D.h"
#include "platform/surface/DirectDraw.h"

namespace {

using namespace Kivo;

template <class F> void Paint(MemoryImage& img, int w, int h, F f)
{
    std::vector<uint32_t> px(size_t(w) * h);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = f(int(i % size_t(w)), int(i / size_t(w)));
    img.AssignBits(px.data(), w, h, true);
}

uint32_t Sprite(int x, int y)
{
    double r = std::hypot(x - 31.5, y - 31.5);
    uint32_t a = r < 26 ? 255 : r < 32 ? uint32_t((32 - r) * 42) : 0;
    return a << 24 | uint32_t(x * 4) << 16 | 0x60u << 8 | uint32_t(y * 4);
}

// A display driver with its frame's images: the backdrop, sprites and glows of a typical frame.
struct Scene {
    explicit Scene(bool threeD) : driver(&host)
    {
        ImageHost::SetGlobal(nullptr);
        driver.mIs3D = threeD;
        driver.Init(nullptr, true);
        driver.mDD->SetPresenter([this](const uint32_t* p, int w, int h) { shown.assign(p, p + size_t(w) * h); });
        backdrop = std::make_unique<DDImage>(&driver);
        sprite = std::make_unique<DDImage>(&driver);
        glow = std::make_unique<DDImage>(&driver);
        Paint(*backdrop, 800, 600, [](int x, int y) {
            return 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF);
        });
        backdrop->mSurfaceWanted = !threeD;
        backdrop->ApplyStorageFlags();
        Paint(*sprite, 64, 64, Sprite);
        Paint(*glow, 64, 64, [](int x, int y) {
            double r = std::hypot(x - 31.5, y - 31.5);
            uint32_t v = r < 32 ? uint32_t(200 * (1 - r / 32)) : 0;
            return 0xFF000000u | v << 16 | v << 8 | v / 2;
        });
    }
    void Frame()
    {
        Graphics g(driver.GetFrameImage());
        g.DrawImage(backdrop.get(), 0, 0);
        for (int i = 0; i < 40; ++i)
            g.DrawImage(sprite.get(), (i * 97) % 720, (i * 53) % 520);
        g.SetDrawMode(1);
        for (int i = 0; i < 12; ++i)
            g.DrawImage(glow.get(), (i * 131) % 720, (i * 71) % 520);
        g.SetDrawMode(0);
        g.SetColor(Color(0, 0, 0, 128));
        g.FillRect(100, 450, 600, 100);
        g.SetColor(Color(255, 255, 255));
        for (int i = 0; i < 10; ++i)
            g.DrawLine(100, 460 + i * 8, 700, 470 + i * 8);
        driver.Redraw();
    }

    DisplayHost host;
    DDInterface driver;
    std::unique_ptr<DDImage> backdrop, sprite, glow;
    std::vector<uint32_t> shown;
};

void BM_Frame2D(benchmark::State& state)
{
    Scene scene(false);
    for (auto _ : state)
        scene.Frame();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frame2D)->Unit(benchmark::kMillisecond);

void BM_Frame3D(benchmark::State& state)
{
    Scene scene(true);
    for (auto _ : state)
        scene.Frame();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frame3D)->Unit(benchmark::kMillisecond);

// The same 256 × 256 alpha image, drawn 4 times onto an 800 × 600 destination.
constexpr int kQuad = 256;
constexpr int kQuads = 4;

double BlitterSeconds()
{
    MemoryImage dst, src;
    Paint(dst, 800, 600, [](int, int) { return 0xFF102030u; });
    Paint(src, kQuad, kQuad, [](int x, int y) { return Sprite(x / 4, y / 4); });
    auto start = std::chrono::steady_clock::now();
    const int rounds = 50;
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < kQuads; ++i)
            dst.BlitImage(&src, 40 + i * 120, 100, Rect(0, 0, kQuad, kQuad), Color::White, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_SoftwareBlitterFill(benchmark::State& state)
{
    MemoryImage dst, src;
    Paint(dst, 800, 600, [](int, int) { return 0xFF102030u; });
    Paint(src, kQuad, kQuad, [](int x, int y) { return Sprite(x / 4, y / 4); });
    for (auto _ : state)
        for (int i = 0; i < kQuads; ++i)
            dst.BlitImage(&src, 40 + i * 120, 100, Rect(0, 0, kQuad, kQuad), Color::White, 0);
    state.counters["Mpixels/s"] =
        benchmark::Counter(double(state.iterations()) * kQuad * kQuad * kQuads / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoftwareBlitterFill)->Unit(benchmark::kMicrosecond);

void BM_Device3DTexturedQuadFill(benchmark::State& state)
{
    const double blitter = BlitterSeconds();
    plat::DirectDraw* dd = new plat::DirectDraw(plat::DisplayConfig{});
    plat::SurfaceDesc d;
    d.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT;
    d.width = 800;
    d.height = 600;
    d.caps = plat::DDSCAPS_OFFSCREENPLAIN | plat::DDSCAPS_3DDEVICE;
    plat::Surface* target = nullptr;
    dd->CreateSurface(d, &target);
    plat::SurfaceDesc t;
    t.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
    t.width = t.height = kQuad;
    t.caps = plat::DDSCAPS_TEXTURE;
    t.pixelFormat = plat::PixelFormat::A8R8G8B8();
    plat::Surface* texture = nullptr;
    dd->CreateSurface(t, &texture);
    for (int y = 0; y < kQuad; ++y)
        for (int x = 0; x < kQuad; ++x)
            texture->WriteNative(x, y, Sprite(x / 4, y / 4));
    plat::Direct3D* d3d = nullptr;
    plat::Device3D* dev = nullptr;
    plat::QueryDirect3D(dd, &d3d);
    d3d->CreateDevice(target, &dev);
    dev->SetRenderState(plat::D3DRENDERSTATE_CULLMODE, plat::D3DCULL_NONE);
    dev->SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    dev->SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
    dev->SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA);
    dev->SetTextureStageState(0, plat::D3DTSS_ALPHAOP, plat::D3DTOP_MODULATE);
    dev->SetTextureStageState(0, plat::D3DTSS_ADDRESSU, plat::D3DTADDRESS_CLAMP);
    dev->SetTextureStageState(0, plat::D3DTSS_ADDRESSV, plat::D3DTADDRESS_CLAMP);
    dev->SetTexture(0, texture);
    dev->BeginScene();
    auto quad = [&](float x, float y) {
        plat::TLVertex v[4];
        v[0] = {x - 0.5f, y - 0.5f, 0, 1, 0xFFFFFFFF, 0, 0, 0};
        v[1] = {x - 0.5f, y - 0.5f + kQuad, 0, 1, 0xFFFFFFFF, 0, 0, 1};
        v[2] = {x - 0.5f + kQuad, y - 0.5f, 0, 1, 0xFFFFFFFF, 0, 1, 0};
        v[3] = {x - 0.5f + kQuad, y - 0.5f + kQuad, 0, 1, 0xFFFFFFFF, 0, 1, 1};
        dev->DrawPrimitive(plat::D3DPT_TRIANGLESTRIP, plat::kTLVertexFVF, v, 4, 0);
    };
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kQuads; ++i)
            quad(float(40 + i * 120), 100);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    dev->EndScene();
    state.counters["Mpixels/s"] =
        benchmark::Counter(double(state.iterations()) * kQuad * kQuad * kQuads / 1e6, benchmark::Counter::kIsRate);
    state.counters["vs_blitter"] = seconds / double(state.iterations()) / blitter;
    dev->Release();
    d3d->Release();
    texture->Release();
    target->Release();
    dd->Release();
}
BENCHMARK(BM_Device3DTexturedQuadFill)->Unit(benchmark::kMicrosecond);

} // namespace
