// Writing and reading the state file ("saves\state") with full tables: 30 profiles, a full local
// table and a day's worth of queued results. Beside each, the same bytes written or read as a
// plain file through the same temporary-file-and-rename path ("vs_plain" is our time over it).
#include <benchmark/benchmark.h>

#include "framework/serialization/ArchiveFile.h"
#include "game/progression/CProfileManager.h"
#include "game/progression/CRecords.h"
#include "game/progression/StateFile.h"
#include "platform/fs/FileSystem.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

struct FullState {
    FullState() : records("Nobody")
    {
        char tmpl[] = "/tmp/qv-state-bench.XXXXXX";
        folder = ::mkdtemp(tmpl);
        path = folder + "/state";
        for (int i = 0; i < 30; ++i) {
            profiles.CreateProfile("Player " + std::to_string(i));
            // The loop index is passed to GetProfile, the position at which the profile just
            // created is expected.
            auto p = profiles.GetProfile(static_cast<unsigned>(i));
            p->PrepareSave();
            for (unsigned g = 0; g < 4; ++g)
                p->SetGodImage(g, "IMAGE_GOD_" + std::to_string(g));
        }
        profiles.SetCurrentProfile(7);
        records.SetUrl("http://scores.example/post");
        for (int i = 0; i < 200; ++i)
            records.AddRecord("Player " + std::to_string(i % 30), 1000 + i, "3 - 4", i % 7, 55.0f);
    }
    ~FullState()
    {
        // The state file goes first because rmdir only removes an empty folder. BM_StateFileWrite
        // removes its own .plain file.
        std::remove(path.c_str());
        ::rmdir(folder.c_str());
    }
    std::string folder;
    std::string path;
    kx::CProfileManager profiles;
    kx::CRecords records;
};

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_StateFileWrite(benchmark::State& state)
{
    FullState s;
    double ours = 0, plain = 0;
    // ours and plain are timed by hand with steady_clock; the library's own timing sees both
    // writes, minus the paused read.
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        kx::WriteStateFile(s.path, s.profiles, s.records);
        ours += Seconds(t);
        // Reading back the bytes just written is paused, so it counts in neither the library's
        // time nor the two sums.
        state.PauseTiming();
        std::string bytes;
        plat::ReadWholeFile(s.path, bytes);
        state.ResumeTiming();
        t = std::chrono::steady_clock::now();
        // The plain write goes through the same archive-file path with the bytes as one blob, so
        // the ratio shows the cost of building the state.
        zr::serialization::WriteArchiveFile(s.path + ".plain", [&](zr::serialization::CSaveOArchive& ar) {
            ar.save_binary(bytes.data(), bytes.size());
        });
        plain += Seconds(t);
    }
    std::remove((s.path + ".plain").c_str());
    // plain is 0 only when no iteration ran; the counter is then 0 rather than a division by zero.
    state.counters["vs_plain"] = plain > 0 ? ours / plain : 0;
}
BENCHMARK(BM_StateFileWrite)->Unit(benchmark::kMicrosecond);

void BM_StateFileRead(benchmark::State& state)
{
    FullState s;
    // The file is written once; each iteration reads it into the same profiles and records
    // objects.
    kx::WriteStateFile(s.path, s.profiles, s.records);
    kx::CProfileManager profiles;
    kx::CRecords records("Nobody");
    double ours = 0, plain = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        kx::ReadStateFile(s.path, profiles, records);
        ours += Seconds(t);
        t = std::chrono::steady_clock::now();
        std::string bytes;
        plat::ReadWholeFile(s.path, bytes);
        benchmark::DoNotOptimize(bytes.data());
        plain += Seconds(t);
    }
    state.counters["vs_plain"] = plain > 0 ? ours / plain : 0;
}
BENCHMARK(BM_StateFileRead)->Unit(benchmark::kMicrosecond);

} // namespace
