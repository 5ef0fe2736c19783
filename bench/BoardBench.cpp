// One 10 ms update plus one drawn frame of a full level-2 board (three stripes of twelve holes,
// most of them filled, a bonus, the conveyor with a switching and a fill shape among nine, a
// shape in the cursor piece) on the built demo data, through the display driver on the
// software-surface path and on the 3D path. The time is reported beside the 10 ms step as
// "step_share", the share of it one update and one frame take.
#include <benchmark/benchmark.h>

#include "BoardFixture.h"

namespace {

using qvbench::Board;

void Run(benchmark::State& state, bool threeD)
{
    Board board(threeD);
    for (auto _ : state)
        board.Step();
    // The time of one iteration over the 10 ms step.
    state.counters["step_share"] = benchmark::Counter(double(state.iterations()) / 100.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BoardStep2D(benchmark::State& state)
{
    Run(state, false);
}
BENCHMARK(BM_BoardStep2D)->Unit(benchmark::kMillisecond);

void BM_BoardStep3D(benchmark::State& state)
{
    Run(state, true);
}
BENCHMARK(BM_BoardStep3D)->Unit(benchmark::kMillisecond);

} // namespace
