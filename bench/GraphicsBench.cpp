// Software drawing beside its peers on an 800 x 600 destination: the opaque blit against memcpy,
// alpha and additive blits against pixman's OVER and ADD, smooth stretching and rotation against
// pixman's bilinear transform. Each of our benchmarks reports "vs_peer", its time over the peer's.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/graphics/MemoryImage.h"

namespace {

using Kivo::Color;
using Kivo::MemoryImage;
using Kivo::Rect;

constexpr int kW = 800, kH = 600;

// One linear congruential step. It advances s in place with unsigned wrap-around modulo 2^32 and
// returns the new state.
uint32_t Noise(uint32_t& s)
{
    s = s * 1664525u + 1013904223u;
    return s;
}

// Pixels with the given alpha rule, not premultiplied.
std::vector<uint32_t> MakePixels(int w, int h, int alphaKind)
{
    // The seed restarts at 7 on every call, so calls with the same size and kind return the same
    // pixels.
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    uint32_t s = 7;
    for (uint32_t& p : px) {
        uint32_t rgb = Noise(s) & 0xFFFFFF;
        // Kind 0 is opaque. Any other kind takes the top byte of a second draw and maps it into
        // 1..254, since (0..255) % 254 + 1 never reaches 0 or 255. The extra draw also changes the
        // colours that follow.
        uint32_t a = alphaKind == 0 ? 255 : 1 + (Noise(s) >> 24) % 254;
        p = (a << 24) | rgb;
    }
    return px;
}

std::unique_ptr<MemoryImage> Image(const std::vector<uint32_t>& px, int w, int h)
{
    auto img = std::make_unique<MemoryImage>(nullptr);
    img->AssignBits(px.data(), w, h, true);
    return img;
}

// Scales each colour channel by alpha / 255, rounded with +127. For example, 200 at alpha 128
// gives (25600 + 127) / 255 = 100. Pixman gets these premultiplied pixels, while our blitter gets
// the straight ones.
std::vector<uint32_t> Premultiply(const std::vector<uint32_t>& px)
{
    std::vector<uint32_t> out(px.size());
    for (size_t i = 0; i < px.size(); ++i) {
        uint32_t a = px[i] >> 24;
        auto m = [&](int sh) { return (((px[i] >> sh) & 0xFF) * a + 127) / 255; };
        out[i] = (a << 24) | (m(16) << 16) | (m(8) << 8) | m(0);
    }
    return out;
}

// Owns both pixel buffers and the pixman images that read and write them directly. The vectors
// keep their size while the images exist, and the destructor releases both images.
struct PixmanPair {
    std::vector<uint32_t> srcBits, dstBits;
    pixman_image_t* src = nullptr;
    pixman_image_t* dst = nullptr;
    PixmanPair(const std::vector<uint32_t>& premul, int sw, int sh)
        : srcBits(premul), dstBits(size_t(kW) * kH, 0xFF336699u)
    {
        src = pixman_image_create_bits(PIXMAN_a8r8g8b8, sw, sh, srcBits.data(), sw * 4);
        dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, dstBits.data(), kW * 4);
    }
    ~PixmanPair()
    {
        pixman_image_unref(src);
        pixman_image_unref(dst);
    }
};

// Seconds per call of f, from a short timed loop.
template <typename F> double TimePerCall(F f, int reps = 30)
{
    // One untimed call first, then the wall-clock mean over reps calls.
    f();
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i)
        f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

// Runs ours under the benchmark and reports its time over the peer's.
template <typename Ours, typename Peer> void RunAgainst(benchmark::State& state, Ours ours, Peer peer)
{
    // The peer is timed first, in its own short loop. Ours is timed over the whole benchmark loop,
    // so vs_peer = 1.2 means ours takes 20% longer per call.
    double peerTime = TimePerCall(peer);
    auto t0 = std::chrono::steady_clock::now();
    int64_t n = 0;
    for (auto _ : state) {
        ours();
        ++n;
    }
    double oursTime = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / double(n);
    state.counters["vs_peer"] = oursTime / peerTime;
    // Counts one 800 × 600 × 4 = 1,920,000-byte destination per iteration, whatever the source
    // size.
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<uint32_t> a(size_t(kW) * kH, 1), b(size_t(kW) * kH);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        // ClobberMemory makes the copy's stores count as used, so the copy stays in the timed
        // loop.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}

void BM_OpaqueBlit(benchmark::State& state)
{
    auto src = Image(MakePixels(kW, kH, 0), kW, kH);
    auto dst = Image(std::vector<uint32_t>(size_t(kW) * kH, 0xFF000000u), kW, kH);
    // The memcpy peer copies its own pair of frame-sized buffers, not the images.
    std::vector<uint32_t> a(size_t(kW) * kH, 1), b(size_t(kW) * kH);
    RunAgainst(
        state, [&] { dst->BlitImage(src.get(), 0, 0, Rect(0, 0, kW, kH), Color::White, 0); },
        [&] {
            std::memcpy(b.data(), a.data(), a.size() * 4);
            benchmark::ClobberMemory();
        });
}

void BlendAgainst(benchmark::State& state, int mode, pixman_op_t op, bool opaqueDest)
{
    // The blitter gets the straight pixels and pixman the premultiplied copy of the same values.
    std::vector<uint32_t> px = MakePixels(kW, kH, 1);
    auto src = Image(px, kW, kH);
    PixmanPair p(Premultiply(px), kW, kH);
    if (opaqueDest) { // the screen
        auto dst = Image(std::vector<uint32_t>(size_t(kW) * kH, 0xFF336699u), kW, kH);
        RunAgainst(
            state, [&] { dst->BlitImage(src.get(), 0, 0, Rect(0, 0, kW, kH), Color::White, mode); },
            [&] { pixman_image_composite32(op, p.src, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kW, kH); });
        return;
    }
    // A translucent destination with alphas of every value, restored before each blend (on both
    // sides) since blending drives it towards opaque.
    std::vector<uint32_t> under = MakePixels(kW, kH, 1), underPremul = Premultiply(under);
    auto dst = Image(under, kW, kH);
    RunAgainst(
        state,
        [&] {
            // The restoring copy runs inside both timed calls, so each side's time includes one
            // full-frame memcpy.
            std::memcpy(dst->GetPixelBits(), under.data(), under.size() * 4);
            dst->BlitImage(src.get(), 0, 0, Rect(0, 0, kW, kH), Color::White, mode);
        },
        [&] {
            std::memcpy(p.dstBits.data(), underPremul.data(), underPremul.size() * 4);
            pixman_image_composite32(op, p.src, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kW, kH);
        });
}

// Mode 0 is paired with pixman's OVER, and mode 1 with ADD.
void BM_AlphaBlitOpaqueDest(benchmark::State& state)
{
    BlendAgainst(state, 0, PIXMAN_OP_OVER, true);
}
void BM_AlphaBlitAnyDest(benchmark::State& state)
{
    BlendAgainst(state, 0, PIXMAN_OP_OVER, false);
}
void BM_AdditiveBlit(benchmark::State& state)
{
    BlendAgainst(state, 1, PIXMAN_OP_ADD, true);
}

// Pixman alone under the benchmark's timer. Its destination is never restored, so each pass blends
// onto the previous result.
void BM_PixmanOver(benchmark::State& state)
{
    PixmanPair p(Premultiply(MakePixels(kW, kH, 1)), kW, kH);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_OVER, p.src, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kW, kH);
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}

void BM_PixmanAdd(benchmark::State& state)
{
    PixmanPair p(Premultiply(MakePixels(kW, kH, 1)), kW, kH);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_ADD, p.src, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kW, kH);
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}

// Source half the destination's size, so both stretch and rotation sample and filter.
constexpr int kSW = 400, kSH = 300;

// Sets the destination-to-source transform and bilinear filtering on the pixman source.
void SetBilinear(pixman_image_t* src, const pixman_transform_t& t)
{
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
}

void BM_SmoothStretch(benchmark::State& state)
{
    std::vector<uint32_t> px = MakePixels(kSW, kSH, 0);
    auto src = Image(px, kSW, kSH);
    auto dst = Image(std::vector<uint32_t>(size_t(kW) * kH, 0xFF336699u), kW, kH);
    PixmanPair p(Premultiply(px), kSW, kSH);
    pixman_transform_t t;
    // Source over destination gives 400 / 800 = 0.5 and 300 / 600 = 0.5.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(kSW) / kW), pixman_double_to_fixed(double(kSH) / kH));
    SetBilinear(p.src, t);
    RunAgainst(
        state,
        [&] {
            dst->BlitImageStretched(src.get(), Rect(0, 0, kW, kH), Rect(0, 0, kSW, kSH), Rect(0, 0, kW, kH),
                                    Color::White, 0, false);
        },
        [&] { pixman_image_composite32(PIXMAN_OP_OVER, p.src, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kW, kH); });
}

void BM_RotatedBlit(benchmark::State& state)
{
    const int sw = 600, sh = 450;
    const double angle = 0.3;
    std::vector<uint32_t> px = MakePixels(sw, sh, 0);
    auto src = Image(px, sw, sh);
    auto dst = Image(std::vector<uint32_t>(size_t(kW) * kH, 0xFF336699u), kW, kH);
    PixmanPair p(Premultiply(px), sw, sh);
    // Destination to source: move the destination centre to the origin, turn back, move to the source centre.
    pixman_transform_t t;
    pixman_transform_init_translate(&t, pixman_double_to_fixed(-kW / 2.0), pixman_double_to_fixed(-kH / 2.0));
    pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(angle)),
                            pixman_double_to_fixed(std::sin(angle)));
    pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(sw / 2.0), pixman_double_to_fixed(sh / 2.0));
    SetBilinear(p.src, t);
    RunAgainst(
        state,
        [&] {
            // The 600 × 450 image's origin is ((800 − 600) / 2, (600 − 450) / 2) = (100, 75),
            // which puts its centre on the destination's centre. It is turned by 0.3 about its own
            // centre, (300, 225).
            dst->BlitImageRotated(src.get(), float(kW - sw) / 2, float(kH - sh) / 2, Rect(0, 0, sw, sh),
                                  Rect(0, 0, kW, kH), Color::White, 0, angle, sw / 2.0f, sh / 2.0f);
        },
        [&] { pixman_image_composite32(PIXMAN_OP_OVER, p.src, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kW, kH); });
}

} // namespace

// These are registered without a unit, so they report in nanoseconds. Each pixman peer is listed
// just before the blits it is compared with.
BENCHMARK(BM_Memcpy);
BENCHMARK(BM_OpaqueBlit);
BENCHMARK(BM_PixmanOver);
BENCHMARK(BM_AlphaBlitOpaqueDest);
BENCHMARK(BM_AlphaBlitAnyDest);
BENCHMARK(BM_PixmanAdd);
BENCHMARK(BM_AdditiveBlit);
BENCHMARK(BM_SmoothStretch);
BENCHMARK(BM_RotatedBlit);
