// Particles on the 2D path: one engine step (update of 10 ms, then drawing into an 800 x 600
// frame) of a widget holding live sparks with mixed actions. BM_ParticleStep reports the step's
// share of the 10 ms update budget for 2,000 sparks, and its time over a flat loop that moves,
// fades and blits the same number of sparks with no tree ("vs_plain"); BM_ParticleScaling reports
// the cost per spark at 200, 2,000 and 20,000, which should stay flat. The figures are timed as
// the thread's processor time, which a busy machine disturbs far less than the clock.
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "framework/gui/CImage.h"
#include "framework/particles/CBezierMoveAction.h"
#include "framework/particles/CColorAction.h"
#include "framework/particles/CCycleFadeAction.h"
#include "framework/particles/CFadeAction.h"
#include "framework/particles/CLineMoveAction.h"
#include "framework/particles/CParticleNode.h"
#include "framework/particles/CParticleWidget.h"
#include "framework/particles/CRotateAction.h"
#include "framework/particles/CScaleAction.h"
#include "framework/particles/CSpiralMoveAction.h"

namespace {

using namespace zr::graphics;
using Kivo::KivoVector2;

constexpr int kW = 800, kH = 600;

std::unique_ptr<Kivo::MemoryImage> Spark()
{
    std::vector<uint32_t> px(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const int dx = x * 2 - 7, dy = y * 2 - 7, d = dx * dx + dy * dy;
            px[y * 8 + x] = d <= 49 ? (uint32_t(255 - d * 4) << 24) | 0xFFA040u : 0u;
        }
    auto img = std::make_unique<Kivo::MemoryImage>(nullptr);
    img->AssignBits(px.data(), 8, 8, true);
    return img;
}

template <class A> std::shared_ptr<A> Periodic(std::shared_ptr<A> a, float end)
{
    a->PeriodActionTime(end, 0, end);
    return a;
}

// n sparks spread over the frame, four kinds in turn: straight lines with a fade, Bezier arcs,
// spirals with a colour cycle, turning and pulsing sparks with a cycling fade. Every window
// repeats, so the sparks stay alive and on the screen however long the benchmark runs.
std::shared_ptr<zr::gui::CParticleWidget> Sparks(int n, Kivo::Image* picture)
{
    auto widget = std::make_shared<zr::gui::CParticleWidget>("sparks", 1);
    auto root = std::make_shared<CParticleNode>();
    root->SetEternal(true);
    for (int i = 0; i < n; ++i) {
        auto s = std::make_shared<CParticleNode>();
        s->SetEternal(true);
        s->GetImage().SetImage(picture);
        s->GetImage().AddFlags(zr::gui::CImage::center_pos);
        const float x = float((i * 37) % (kW - 100) + 50), y = float((i * 53) % (kH - 100) + 50);
        const float period = float(600 + (i % 7) * 100);
        switch (i % 4) {
        case 0:
            s->AddAction(Periodic(std::make_shared<CLineMoveAction>(x, y, x + 40, y - 30), period));
            s->AddAction(Periodic(std::make_shared<CFadeAction>(255, 40), period));
            break;
        case 1:
            s->AddAction(
                Periodic(std::make_shared<CBezierMoveAction>(KivoVector2(x, y), KivoVector2(x + 10, y - 40),
                                                             KivoVector2(x + 30, y - 40), KivoVector2(x + 40, y)),
                         period));
            break;
        case 2:
            s->AddAction(Periodic(std::make_shared<CSpiralMoveAction>(x, y, x + 30, y, 6.f, true), period));
            s->AddAction(std::make_shared<CColorAction>(Kivo::Color(255, 255, 255), Kivo::Color(80, 160, 255), period));
            break;
        default:
            s->SetPosition(x, y);
            s->AddAction(std::make_shared<CRotateAction>(3.f));
            s->AddAction(Periodic(std::make_shared<CScaleAction>(1.f, 2.f), period));
            s->AddAction(Periodic(std::make_shared<CCycleFadeAction>(60.f, 255.f), period));
            break;
        }
        root->InsertParticle(s);
    }
    widget->AddParticleNode(root);
    widget->Start();
    return widget;
}

struct Frame {
    std::vector<uint32_t> clear = std::vector<uint32_t>(size_t(kW) * kH, 0xFF101828u);
    Kivo::MemoryImage image{nullptr};
    Frame() { image.AssignBits(clear.data(), kW, kH, true); }
};

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds per call of f, over a short timed loop.
template <class F> double TimePerCall(F f, int reps)
{
    f();
    const double t0 = ThreadSeconds();
    for (int i = 0; i < reps; ++i)
        f();
    return (ThreadSeconds() - t0) / reps;
}

// The same work without nodes and actions: positions on a line, a fade, additive blits.
struct FlatSpark {
    float x0, y0, time, period;
};
void FlatStep(std::vector<FlatSpark>& sparks, Kivo::MemoryImage& frame, Kivo::Image* picture)
{
    const Kivo::Rect src(0, 0, 8, 8);
    for (FlatSpark& s : sparks) {
        s.time += 10;
        if (s.time > s.period)
            s.time = 0;
        const float t = s.time / s.period;
        const int alpha = int(255 - 215 * t);
        frame.BlitImage(picture, int(s.x0 + 40 * t) - 4, int(s.y0 - 30 * t) - 4, src, Kivo::Color(255, 255, 255, alpha),
                        1);
    }
}

void RunStep(benchmark::State& state, int n, bool comparePlain)
{
    auto picture = Spark();
    auto widget = Sparks(n, picture.get());
    Frame frame;
    Kivo::Graphics g(&frame.image);
    auto step = [&] {
        widget->Update(10);
        widget->Draw(&g);
    };
    double plain = 0;
    if (comparePlain) {
        std::vector<FlatSpark> flat;
        for (int i = 0; i < n; ++i)
            flat.push_back(
                {float((i * 37) % (kW - 100) + 50), float((i * 53) % (kH - 100) + 50), 0, float(600 + (i % 7) * 100)});
        plain = TimePerCall([&] { FlatStep(flat, frame.image, picture.get()); }, 50);
    }
    const double t0 = ThreadSeconds();
    for (auto _ : state)
        step();
    const double perStep = (ThreadSeconds() - t0) / double(state.iterations());
    state.counters["share_of_10ms_step"] = perStep / 0.010;
    state.counters["ns_per_particle"] = perStep * 1e9 / n;
    if (comparePlain)
        state.counters["vs_plain"] = perStep / plain;
}

void BM_ParticleStep(benchmark::State& state)
{
    RunStep(state, 2000, true);
}
BENCHMARK(BM_ParticleStep)->Unit(benchmark::kMicrosecond);

void BM_ParticleScaling(benchmark::State& state)
{
    RunStep(state, int(state.range(0)), false);
}
BENCHMARK(BM_ParticleScaling)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

} // namespace
