// Saving and loading a late game: a full level-2 board (see BoardFixture.h) played on for a few
// seconds, under the root in its game state, written and read with the archive calls of the
// game's save and load (the suppressed flag, the root, the state) through the atomic write.
// Beside each, the same bytes written with plain stdio and POSIX taking the same durable steps
// (a temporary file flushed to the disk, renamed into place, the folder flushed), and read back
// with plain stdio; "vs_plain" is our time over that.
#include <benchmark/benchmark.h>

#include "BoardFixture.h"

#include "framework/gui/CImage.h"
#include "framework/gui/CKivoWidgetAgent.h"
#include "framework/serialization/ArchiveFile.h"
#include "game/app/CAppState.h"
#include "platform/fs/FileSystem.h"

#include <boost/serialization/shared_ptr.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct LateGame {
    LateGame()
    {
        char tmpl[] = "/tmp/qv-save-bench.XXXXXX";
        folder = ::mkdtemp(tmpl);
        path = folder + "/1";
        auto window = std::make_shared<kx::CAppState>(nullptr, zr::gui::CImage(), "game", 0);
        window->Resize(800, 600);
        window->AddWidget(board.area);
        window->AddWidget(board.pipeline);
        window->AddWidget(board.cursor);
        root->Resize(800, 600);
        root->AddWidget(window);
        state = window;
        for (int i = 0; i < 500; ++i)
            board.Step();
    }
    ~LateGame()
    {
        for (const std::string& f : {path, path + ".plain"})
            std::remove(f.c_str());
        ::rmdir(folder.c_str());
    }

    bool Save(const std::string& to)
    {
        return zr::serialization::WriteArchiveFile(to, [&](zr::serialization::CSaveOArchive& ar) {
            ar << suppressed;
            ar << root;
            ar << state;
        });
    }
    bool Load(const std::string& from)
    {
        bool flag = false;
        std::shared_ptr<zr::gui::CKivoWidgetAgent> loaded;
        std::shared_ptr<kx::CAppState> loadedState;
        const bool ok = zr::serialization::ReadArchiveFile(from, [&](zr::serialization::CSaveIArchive& ar) {
            ar >> flag;
            ar >> loaded;
            ar >> loadedState;
        });
        return ok && loaded;
    }

    qvbench::Board board{false};
    std::shared_ptr<zr::gui::CKivoWidgetAgent> root = std::make_shared<zr::gui::CKivoWidgetAgent>();
    std::shared_ptr<kx::CAppState> state;
    bool suppressed = false;
    std::string folder, path;
};

bool PlainWrite(const std::string& folder, const std::string& path, const std::string& bytes)
{
    const std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0 &&
        ::fsync(::fileno(f)) == 0;
    ok = std::fclose(f) == 0 && ok && std::rename(temp.c_str(), path.c_str()) == 0;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return ok;
}

std::string PlainRead(const std::string& path)
{
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

double Since(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void Report(benchmark::State& state, double ours, double plain, size_t bytes)
{
    state.counters["bytes"] = double(bytes);
    state.counters["vs_plain"] = plain > 0 ? ours / plain : 0;
}

void BM_LateGameSave(benchmark::State& state)
{
    LateGame game;
    if (!game.Save(game.path))
        return state.SkipWithError("the game was not saved");
    std::string bytes;
    plat::ReadWholeFile(game.path, bytes);
    double ours = 0, plain = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        game.Save(game.path);
        ours += Since(t);
        t = std::chrono::steady_clock::now();
        PlainWrite(game.folder, game.path + ".plain", bytes);
        plain += Since(t);
    }
    Report(state, ours, plain, bytes.size());
}
BENCHMARK(BM_LateGameSave)->Unit(benchmark::kMillisecond);

void BM_LateGameLoad(benchmark::State& state)
{
    LateGame game;
    if (!game.Save(game.path) || !game.Load(game.path))
        return state.SkipWithError("the game did not round-trip");
    size_t size = 0;
    double ours = 0, plain = 0;
    for (auto _ : state) {
        auto t = std::chrono::steady_clock::now();
        game.Load(game.path);
        ours += Since(t);
        t = std::chrono::steady_clock::now();
        const std::string bytes = PlainRead(game.path);
        benchmark::DoNotOptimize(bytes.data());
        size = bytes.size();
        plain += Since(t);
    }
    Report(state, ours, plain, size);
}
BENCHMARK(BM_LateGameLoad)->Unit(benchmark::kMillisecond);

} // namespace
