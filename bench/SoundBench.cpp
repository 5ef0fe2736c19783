// CPU cost of the sound mixer: one second of 32 playing channels, each resampled at its own
// pitch, pulled in device-sized blocks; beside it a plain copy of the same amount of source
// data. "core_pct" is the share of one core that mixing in real time takes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/sound/DSoundManager.h"
#include "engine/sound/SoundInstance.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/SoundDevice.h"

namespace {

double CpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

std::string OneSecondWav()
{
    std::vector<int16_t> s(22050);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t((i * 37) % 20000 - 10000);
    std::string data(reinterpret_cast<const char*>(s.data()), s.size() * 2);
    auto le = [](std::string& o, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            o.push_back(char(v >> (8 * i)));
    };
    std::string w = "RIFF";
    le(w, uint32_t(36 + data.size()), 4);
    w += "WAVEfmt ";
    le(w, 16, 4);
    le(w, 1, 2);
    le(w, 1, 2);
    le(w, 22050, 4);
    le(w, 44100, 4);
    le(w, 2, 2);
    le(w, 16, 2);
    w += "data";
    le(w, uint32_t(data.size()), 4);
    return w + data;
}

void BM_Mix32ChannelsOneSecond(benchmark::State& state)
{
    std::string path = "/tmp/qv-bench-sound-" + std::to_string(getpid());
    {
        std::FILE* f = std::fopen((path + ".wav").c_str(), "wb");
        std::string w = OneSecondWav();
        std::fwrite(w.data(), 1, w.size(), f);
        std::fclose(f);
    }
    plat::AudioMixer mixer;
    Kivo::DSoundManager manager(std::make_unique<plat::SoundDevice>(mixer), false);
    if (!manager.LoadSoundFile(0, path))
        state.SkipWithError("sound did not load");
    std::remove((path + ".wav").c_str());
    for (int i = 0; i < 32; ++i) {
        Kivo::SoundInstance* c = manager.OpenChannel(0);
        c->ShiftPitch(i * 0.37 - 6.0);
        c->SetPan(i * 600 - 9600);
        c->SetVolume(0.5 + i / 64.0);
        c->Play(true, false);
    }
    std::vector<int16_t> out(1024 * 2);
    double cpu = 0;
    for (auto _ : state) {
        double start = CpuSeconds();
        for (int done = 0; done < 44100; done += 1024)
            mixer.Pull(out.data(), std::min(1024, 44100 - done));
        cpu += CpuSeconds() - start;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["core_pct"] = 100.0 * cpu / double(state.iterations());
}
BENCHMARK(BM_Mix32ChannelsOneSecond)->Unit(benchmark::kMillisecond);

// The peer: copying the 32 channels' source data for one second (no mixing at all).
void BM_CopySameSourceDataOneSecond(benchmark::State& state)
{
    std::vector<uint8_t> src(44100 * 2), dst(44100 * 2);
    for (auto _ : state) {
        for (int i = 0; i < 32; ++i) {
            benchmark::DoNotOptimize(src.data());
            std::memcpy(dst.data(), src.data(), src.size());
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
        }
    }
}
BENCHMARK(BM_CopySameSourceDataOneSecond)->Unit(benchmark::kMillisecond);

} // namespace
