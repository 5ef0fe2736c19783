// One full 800 x 600 frame through the display driver (a typical mix drawn, then presented) on the
// software-surface path and on the 3D path; the software 3D device's textured-quad fill beside
// the software blitter drawing the same image (with alpha, and opaque), and its linearly
// filtered scaling and turning beside pixman's bilinear transforms. The 3D frame and the
// device's benchmarks report their time over the 2D path's or the peer's, both timed as the
// thread's processor time, which a busy machine disturbs far less than the clock.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <time.h>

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

// Returns the processor time used by the calling thread alone, in seconds. The vs_ ratios below
// divide one such reading by another, so time spent waiting or running other processes drops out
// of both.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Builds a w × h picture in a scratch buffer, where flat index i stands for x = i % w and y = i /
// w (for w = 800, i = 1601 is (1, 2)), then hands the whole buffer to img in one AssignBits call.
template <class F> void Paint(MemoryImage& img, int w, int h, F f)
{
    std::vector<uint32_t> px(size_t(w) * h);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = f(int(i % size_t(w)), int(i / size_t(w)));
    img.AssignBits(px.data(), w, h, true);
}

// A 64 × 64 disc whose centre is (31.5, 31.5). Alpha is 255 inside radius 26 and falls linearly to
// 0 at radius 32, so r = 29 gives (32 − 29) × 42 = 126. Red is x × 4 and blue is y × 4, so x and y
// must stay within 0..63 for each channel to fit its byte.
uint32_t Sprite(int x, int y)
{
    double r = std::hypot(x - 31.5, y - 31.5);
    uint32_t a = r < 26 ? 255 : r < 32 ? uint32_t((32 - r) * 42) : 0;
    return a << 24 | uint32_t(x * 4) << 16 | 0x60u << 8 | uint32_t(y * 4);
}

// A display driver with its frame's images: the backdrop, sprites and glows of a typical frame.
struct Scene {
    // Sets up a driver on the chosen path and a presenter that copies every presented frame into
    // shown. It then paints three images: an opaque 800 × 600 backdrop, the alpha sprite and an
    // opaque glow.
    explicit Scene(bool threeD) : driver(&host)
    {
        ImageHost::SetGlobal(nullptr);
        driver.mIs3D = threeD;
        driver.Init(nullptr, true);
        // The presenter keeps this, so shown gets the w × h pixels of each presented frame for as
        // long as this Scene stays where it is.
        driver.mDD->SetPresenter([this](const uint32_t* p, int w, int h) { shown.assign(p, p + size_t(w) * h); });
        backdrop = std::make_unique<DDImage>(&driver);
        sprite = std::make_unique<DDImage>(&driver);
        glow = std::make_unique<DDImage>(&driver);
        // Each channel is masked to one byte, so the pattern repeats every 256 pixels across and
        // down the 800 × 600 image.
        Paint(*backdrop, 800, 600, [](int x, int y) {
            return 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF);
        });
        // The storage flag is set once the pixels are in and applied at once. It is true on the 2D
        // path and false on the 3D path.
        backdrop->mSurfaceWanted = !threeD;
        backdrop->ApplyStorageFlags();
        Paint(*sprite, 64, 64, Sprite);
        // Brightness falls from 200 at the centre to 0 at radius 32, with blue at half the other
        // channels. Alpha is always full, so the glow differs from the sprite only through the
        // draw mode Frame uses for it.
        Paint(*glow, 64, 64, [](int x, int y) {
            double r = std::hypot(x - 31.5, y - 31.5);
            uint32_t v = r < 32 ? uint32_t(200 * (1 - r / 32)) : 0;
            return 0xFF000000u | v << 16 | v << 8 | v / 2;
        });
    }
    // Draws the mix in order: backdrop, 40 sprites, 12 glows in draw mode 1, a half-transparent
    // band, then 10 lines. Redraw is inside the call, so presenting counts toward each frame's
    // time.
    void Frame()
    {
        Graphics g(driver.GetFrameImage());
        g.DrawImage(backdrop.get(), 0, 0);
        // Taking the products modulo 720 and 520 keeps every 64-pixel image inside 800 × 600,
        // since 719 + 64 < 800 and 519 + 64 < 600. For example, i = 8 lands at (776 % 720, 424) =
        // (56, 424).
        for (int i = 0; i < 40; ++i)
            g.DrawImage(sprite.get(), (i * 97) % 720, (i * 53) % 520);
        // Mode 1 applies only to the glows. Resetting to 0 afterwards keeps the band fill and the
        // lines in mode 0, on every call.
        g.SetDrawMode(1);
        for (int i = 0; i < 12; ++i)
            g.DrawImage(glow.get(), (i * 131) % 720, (i * 71) % 520);
        g.SetDrawMode(0);
        g.SetColor(Color(0, 0, 0, 128));
        g.FillRect(100, 450, 600, 100);
        g.SetColor(Color(255, 255, 255));
        // Each line drops 10 pixels over its 600-pixel run, and the lines start 8 apart, at y =
        // 460 through 532.
        for (int i = 0; i < 10; ++i)
            g.DrawLine(100, 460 + i * 8, 700, 470 + i * 8);
        driver.Redraw();
    }

    // Declared before driver, so host is already constructed when driver's constructor is given
    // its address.
    DisplayHost host;
    DDInterface driver;
    std::unique_ptr<DDImage> backdrop, sprite, glow;
    std::vector<uint32_t> shown;
};

// The iteration count turned into a rate gives frames per second of measured time.
void BM_Frame2D(benchmark::State& state)
{
    Scene scene(false);
    for (auto _ : state)
        scene.Frame();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frame2D)->Unit(benchmark::kMillisecond);

// The 3D path's frame; "vs_2d" is its time over the 2D path's, timed just before.
void BM_Frame3D(benchmark::State& state)
{
    // The 2D baseline is measured here, inside this function, with the same thread-processor clock
    // as the 3D loop. This keeps both sides of vs_2d on one measure.
    double twoD = 0;
    {
        // The inner scope destroys the 2D scene before the 3D one is built. The first, untimed
        // frame keeps setup work out of the 200-frame average.
        Scene scene(false);
        scene.Frame();
        const int frames = 200;
        const double start = CpuSeconds();
        for (int i = 0; i < frames; ++i)
            scene.Frame();
        twoD = (CpuSeconds() - start) / frames;
    }
    Scene scene(true);
    // The reading is taken around the whole benchmark loop and divided per iteration. For example,
    // 6 ms per 3D frame against 4 ms per 2D frame gives vs_2d = 1.5.
    const double start = CpuSeconds();
    for (auto _ : state)
        scene.Frame();
    const double seconds = CpuSeconds() - start;
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["vs_2d"] = seconds / double(state.iterations()) / twoD;
}
BENCHMARK(BM_Frame3D)->Unit(benchmark::kMillisecond);

// The same 256 × 256 image, drawn 4 times onto an 800 × 600 destination.
constexpr int kQuad = 256;
constexpr int kQuads = 4;

// Sprite enlarged four times by integer division: texel (255, 255) reads Sprite(63, 63), and each
// 4 × 4 block repeats one value.
uint32_t AlphaTexel(int x, int y)
{
    return Sprite(x / 4, y / 4);
}

// Sprite keeps alpha only in the top byte, so OR-ing in 0xFF000000 makes every texel opaque and
// leaves the colour unchanged.
uint32_t OpaqueTexel(int x, int y)
{
    return 0xFF000000u | Sprite(x / 4, y / 4);
}

// Averages 50 rounds of four blits at x = 40, 160, 280 and 400 on row 100. The copies are 256 wide
// but only 120 apart, so they overlap, and the last ends at 656, inside the 800 width.
template <class F> double BlitterSeconds(F texel)
{
    MemoryImage dst, src;
    Paint(dst, 800, 600, [](int, int) { return 0xFF102030u; });
    Paint(src, kQuad, kQuad, texel);
    const double start = CpuSeconds();
    const int rounds = 50;
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < kQuads; ++i)
            dst.BlitImage(&src, 40 + i * 120, 100, Rect(0, 0, kQuad, kQuad), Color::White, 0);
    return (CpuSeconds() - start) / rounds;
}

// Times the same blits under the benchmark's own timer. Mpixels/s counts 256 × 256 × 4 = 262,144
// source pixels per iteration.
void BM_SoftwareBlitterFill(benchmark::State& state)
{
    MemoryImage dst, src;
    Paint(dst, 800, 600, [](int, int) { return 0xFF102030u; });
    Paint(src, kQuad, kQuad, AlphaTexel);
    for (auto _ : state)
        for (int i = 0; i < kQuads; ++i)
            dst.BlitImage(&src, 40 + i * 120, 100, Rect(0, 0, kQuad, kQuad), Color::White, 0);
    state.counters["Mpixels/s"] =
        benchmark::Counter(double(state.iterations()) * kQuad * kQuad * kQuads / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoftwareBlitterFill)->Unit(benchmark::kMicrosecond);

// The software 3D device on an 800 × 600 target with the driver's states, and one texture.
struct DeviceRig {
    // Makes an 800 × 600 offscreen 3D target and an A8R8G8B8 texture written texel by texel, then
    // a device on that target. The device draws without culling, blends by source alpha, modulates
    // alpha, clamps addressing and uses one filter both ways. BeginScene here and EndScene in the
    // destructor put every draw in between inside a single scene.
    template <class F> DeviceRig(int tw, int th, F texel, bool linear)
    {
        dd = new plat::DirectDraw(plat::DisplayConfig{});
        plat::SurfaceDesc d;
        d.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT;
        d.width = 800;
        d.height = 600;
        d.caps = plat::DDSCAPS_OFFSCREENPLAIN | plat::DDSCAPS_3DDEVICE;
        dd->CreateSurface(d, &target);
        plat::SurfaceDesc t;
        t.flags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT | plat::DDSD_PIXELFORMAT;
        t.width = tw;
        t.height = th;
        t.caps = plat::DDSCAPS_TEXTURE;
        t.pixelFormat = plat::PixelFormat::A8R8G8B8();
        dd->CreateSurface(t, &texture);
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x)
                texture->WriteNative(x, y, texel(x, y));
        plat::QueryDirect3D(dd, &d3d);
        d3d->CreateDevice(target, &dev);
        dev->SetRenderState(plat::D3DRENDERSTATE_CULLMODE, plat::D3DCULL_NONE);
        dev->SetRenderState(plat::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        dev->SetRenderState(plat::D3DRENDERSTATE_SRCBLEND, plat::D3DBLEND_SRCALPHA);
        dev->SetRenderState(plat::D3DRENDERSTATE_DESTBLEND, plat::D3DBLEND_INVSRCALPHA);
        dev->SetTextureStageState(0, plat::D3DTSS_ALPHAOP, plat::D3DTOP_MODULATE);
        dev->SetTextureStageState(0, plat::D3DTSS_ADDRESSU, plat::D3DTADDRESS_CLAMP);
        dev->SetTextureStageState(0, plat::D3DTSS_ADDRESSV, plat::D3DTADDRESS_CLAMP);
        const uint32_t filter = linear ? plat::D3DTFG_LINEAR : plat::D3DTFG_POINT;
        dev->SetTextureStageState(0, plat::D3DTSS_MAGFILTER, filter);
        dev->SetTextureStageState(0, plat::D3DTSS_MINFILTER, filter);
        dev->SetTexture(0, texture);
        dev->BeginScene();
    }
    // Ends the scene first, then releases in reverse order of creation, with the DirectDraw object
    // last.
    ~DeviceRig()
    {
        dev->EndScene();
        dev->Release();
        d3d->Release();
        texture->Release();
        target->Release();
        dd->Release();
    }
    // The whole texture over w × h pixels from (x, y), placed as the driver places quads.
    void Quad(float x, float y, float w, float h)
    {
        // The −0.5 shift lines pixel centres up with texel centres. The corners run top-left,
        // bottom-left, top-right, bottom-right, so the strip's two triangles cover the rectangle,
        // and the last two fields take the texture from 0 to 1.
        plat::TLVertex v[4];
        v[0] = {x - 0.5f, y - 0.5f, 0, 1, 0xFFFFFFFF, 0, 0, 0};
        v[1] = {x - 0.5f, y - 0.5f + h, 0, 1, 0xFFFFFFFF, 0, 0, 1};
        v[2] = {x - 0.5f + w, y - 0.5f, 0, 1, 0xFFFFFFFF, 0, 1, 0};
        v[3] = {x - 0.5f + w, y - 0.5f + h, 0, 1, 0xFFFFFFFF, 0, 1, 1};
        dev->DrawPrimitive(plat::D3DPT_TRIANGLESTRIP, plat::kTLVertexFVF, v, 4, 0);
    }

    plat::DirectDraw* dd = nullptr;
    plat::Surface* target = nullptr;
    plat::Surface* texture = nullptr;
    plat::Direct3D* d3d = nullptr;
    plat::Device3D* dev = nullptr;
};

// The device drawing the image of the blitter's fill unscaled; "vs_blitter" is its time over
// the blitter's for the same pixels.
template <class F> void QuadFillAgainstBlitter(benchmark::State& state, F texel)
{
    // The blitter's time is taken first, with the same texels and positions. Point filtering suits
    // a quad drawn at the texture's own 256 × 256 size.
    const double blitter = BlitterSeconds(texel);
    DeviceRig rig(kQuad, kQuad, texel, false);
    double seconds = 0;
    for (auto _ : state) {
        // Only the four draws fall inside the thread-clock readings, so the loop's own bookkeeping
        // stays out of the ratio.
        const double start = CpuSeconds();
        for (int i = 0; i < kQuads; ++i)
            rig.Quad(float(40 + i * 120), 100, kQuad, kQuad);
        seconds += CpuSeconds() - start;
    }
    state.counters["Mpixels/s"] =
        benchmark::Counter(double(state.iterations()) * kQuad * kQuad * kQuads / 1e6, benchmark::Counter::kIsRate);
    // For example, 2 ms per iteration on the device against 1 ms per blitter round gives
    // vs_blitter = 2.
    state.counters["vs_blitter"] = seconds / double(state.iterations()) / blitter;
}

void BM_Device3DTexturedQuadFill(benchmark::State& state)
{
    QuadFillAgainstBlitter(state, AlphaTexel);
}
BENCHMARK(BM_Device3DTexturedQuadFill)->Unit(benchmark::kMicrosecond);

void BM_Device3DOpaqueQuadFill(benchmark::State& state)
{
    QuadFillAgainstBlitter(state, OpaqueTexel);
}
BENCHMARK(BM_Device3DOpaqueQuadFill)->Unit(benchmark::kMicrosecond);

// A fixed, fully opaque pattern. Each channel is masked to its own byte, so the channels never
// spill into each other.
uint32_t OpaqueNoise(int x, int y)
{
    return 0xFF000000u | uint32_t(x * 7 & 0xFF) << 16 | uint32_t(y * 5 & 0xFF) << 8 | uint32_t((x ^ y) & 0xFF);
}

// Seconds per pixman bilinear composite (OVER) of an sw × sh image through a transform from
// destination to source onto the 800 × 600 target.
double PixmanSeconds(int sw, int sh, const pixman_transform_t& t)
{
    std::vector<uint32_t> srcBits(size_t(sw) * sh), dstBits(size_t(800) * 600, 0xFF336699u);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            srcBits[size_t(y) * sw + size_t(x)] = OpaqueNoise(x, y);
    // Both images wrap the vectors' storage, with rows packed at sw × 4 and 800 × 4 bytes.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, sw, sh, srcBits.data(), sw * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, 800, 600, dstBits.data(), 800 * 4);
    // Pixman's transform maps destination coordinates to source coordinates.
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Every call composites the whole 800 × 600 destination, whatever the source size. With no
    // repeat set, samples outside the source count as transparent, so OVER leaves those pixels as
    // they were.
    auto pixman = [&] { pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, 800, 600); };
    // One untimed call before the 20 timed ones keeps first-use work out of the average.
    pixman();
    const double start = CpuSeconds();
    const int rounds = 20;
    for (int r = 0; r < rounds; ++r)
        pixman();
    const double seconds = (CpuSeconds() - start) / rounds;
    // The images are released here, while srcBits and dstBits still hold the storage they point
    // into.
    pixman_image_unref(src);
    pixman_image_unref(dst);
    return seconds;
}

// The device drawing a linearly filtered quad of the image; "vs_pixman" is its time over pixman's.
void QuadAgainstPixman(benchmark::State& state, int sw, int sh, const plat::TLVertex (&quad)[4], double peer)
{
    // The texture is filtered linearly, and each iteration times just the caller's single strip
    // draw.
    DeviceRig rig(sw, sh, OpaqueNoise, true);
    double seconds = 0;
    for (auto _ : state) {
        const double begin = CpuSeconds();
        rig.dev->DrawPrimitive(plat::D3DPT_TRIANGLESTRIP, plat::kTLVertexFVF, quad, 4, 0);
        seconds += CpuSeconds() - begin;
    }
    state.counters["vs_pixman"] = seconds / double(state.iterations()) / peer;
}

// A 400 × 300 opaque image scaled to the whole 800 × 600 target.
void BM_Device3DBilinearQuad(benchmark::State& state)
{
    // Because the transform goes from destination to source, the factors are source over
    // destination: 400 / 800 = 0.5 and 300 / 600 = 0.5. The device quad instead spans −0.5 to
    // 799.5 by −0.5 to 599.5 with the whole texture.
    const int sw = 400, sh = 300;
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(sw) / 800), pixman_double_to_fixed(double(sh) / 600));
    const plat::TLVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                                    {-0.5f, 599.5f, 0, 1, 0xFFFFFFFF, 0, 0, 1},
                                    {799.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 1, 0},
                                    {799.5f, 599.5f, 0, 1, 0xFFFFFFFF, 0, 1, 1}};
    QuadAgainstPixman(state, sw, sh, quad, PixmanSeconds(sw, sh, t));
}
BENCHMARK(BM_Device3DBilinearQuad)->Unit(benchmark::kMicrosecond);

// A 600 × 450 opaque image turned by 0.3 about the target's centre.
void BM_Device3DRotatedQuad(benchmark::State& state)
{
    const int sw = 600, sh = 450;
    const double angle = 0.3;
    pixman_transform_t t;
    pixman_transform_init_translate(&t, pixman_double_to_fixed(-400), pixman_double_to_fixed(-300));
    pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(angle)),
                            pixman_double_to_fixed(std::sin(angle)));
    pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(sw / 2.0), pixman_double_to_fixed(sh / 2.0));
    // Places each source corner on the target: its offset from the source centre is turned by the
    // angle, moved to (400, 300) and shifted by −0.5. For corner (0, 0), dx = −300 and dy = −225,
    // giving about (179.4, −4.1), just above the target.
    auto corner = [&](double x, double y, float u, float v) {
        const double dx = x - sw / 2.0, dy = y - sh / 2.0;
        const float px = float(400 + dx * std::cos(angle) - dy * std::sin(angle) - 0.5);
        const float py = float(300 + dx * std::sin(angle) + dy * std::cos(angle) - 0.5);
        return plat::TLVertex{px, py, 0, 1, 0xFFFFFFFF, 0, u, v};
    };
    // Same corner order as Quad, so the strip covers the turned rectangle.
    const plat::TLVertex quad[4] = {corner(0, 0, 0, 0), corner(0, sh, 0, 1), corner(sw, 0, 1, 0), corner(sw, sh, 1, 1)};
    QuadAgainstPixman(state, sw, sh, quad, PixmanSeconds(sw, sh, t));
}
BENCHMARK(BM_Device3DRotatedQuad)->Unit(benchmark::kMicrosecond);

} // namespace
