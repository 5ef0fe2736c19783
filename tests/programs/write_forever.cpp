// Writes the registry, the sound cache, a save archive and a demo file again and again until it is
// killed, for the test that kills writers at random moments:
//   write_forever <folder> refs    writes variant a of every file below <folder>/a, variant b below
//                                  <folder>/b and the old content below <folder>/live; prints the
//                                  microseconds one round of writes took
//   write_forever <folder> once    writes every file below <folder>/live once (variant a)
//   write_forever <folder> serve   for each line read, starts a writer (a forked copy, so no start-up
//                                  cost) that prints its pid and writes every file below
//                                  <folder>/live in turn, variant a, then b, then a, ... until
//                                  killed; once the writer has ended this prints "ended"
// The contents are large, so a kill often lands inside a write. Exit status 1: a write failed.
#include "engine/app/DemoFile.h"
#include "engine/sound/DSoundManager.h"
#include "framework/serialization/ArchiveFile.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/SoundDevice.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/RegistryStore.h"

#include <boost/serialization/string.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kSize = 8 * 1024;

// The content of each variant: a filler of the variant's letter.
std::string Filler(char variant)
{
    return std::string(kSize, variant);
}

void PutBe32(std::string& s, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        s.push_back(char((v >> (8 * i)) & 0xFF));
}

// A mu-law Sun audio file of kSize samples, beside the cache file.
std::string MakeAuSource(const std::string& cacheFile)
{
    std::string au = ".snd";
    PutBe32(au, 24);
    PutBe32(au, uint32_t(kSize));
    PutBe32(au, 1);
    PutBe32(au, 8000);
    PutBe32(au, 1);
    for (size_t i = 0; i < kSize; ++i)
        au.push_back(char(i * 7));
    const std::string path = cacheFile + ".source.au";
    return plat::WriteFileAtomically(path, au) ? path : std::string();
}

using Writer = std::function<bool(char variant)>;

Writer MakeWriter(const std::string& kind, const std::string& target)
{
    if (kind == "registry") {
        auto store = std::make_shared<plat::RegistryStore>(target);
        return [store](char variant) {
            const std::string v = Filler(variant);
            return store->WriteValue(plat::HKEY_CURRENT_USER, "Game\\Settings", "Value", plat::REG_BINARY, v.data(),
                                     uint32_t(v.size()));
        };
    }
    if (kind == "sound") {
        struct Sound {
            plat::AudioMixer mixer;
            std::unique_ptr<Kivo::DSoundManager> manager;
        };
        auto sound = std::make_shared<Sound>();
        sound->manager =
            std::make_unique<Kivo::DSoundManager>(std::make_unique<plat::SoundDevice>(sound->mixer), false);
        const std::string source = MakeAuSource(target);
        if (source.empty() || !sound->manager->ReadAuFile(0, source))
            return nullptr;
        return [sound, target](char variant) {
            // The variants differ in the source name the cache file records.
            return sound->manager->WriteCachedWave(0, target, std::string("sounds\\") + variant + ".au");
        };
    }
    if (kind == "save") {
        return [target](char variant) {
            return zr::serialization::WriteArchiveFile(
                target, [&](zr::serialization::CSaveOArchive& oa) { oa << Filler(variant); });
        };
    }
    if (kind == "demo") {
        return [target](char variant) {
            Kivo::DemoFile demo;
            demo.seed = uint32_t(variant);
            demo.productVersion = "1.03";
            demo.totalUpdates = 1000;
            const std::string bytes = Filler(variant);
            demo.stream.SetData(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
            return demo.Save(target);
        };
    }
    return nullptr;
}

// Every writer, one after another; false when one failed.
bool WriteAll(const std::vector<Writer>& writers, char variant)
{
    for (const Writer& write : writers)
        if (!write(variant))
            return false;
    return true;
}

std::vector<Writer> MakeWriters(const std::string& folder)
{
    // The test knows these names.
    std::vector<Writer> writers = {MakeWriter("registry", folder + "/registry"),
                                   MakeWriter("sound", folder + "/cache.wav"), MakeWriter("save", folder + "/state"),
                                   MakeWriter("demo", folder + "/kivoapp1.dmo")};
    for (const Writer& w : writers)
        if (!w)
            return {};
    return writers;
}

} // namespace

// Writes the files in turn until killed.
[[noreturn]] void WriteUntilKilled(const std::vector<Writer>& writers)
{
    std::printf("%d\n", int(::getpid()));
    std::fflush(stdout);
    for (unsigned n = 0;; ++n)
        if (!WriteAll(writers, n % 2 ? 'b' : 'a'))
            ::_exit(1);
}

int main(int argc, char** argv)
{
    const std::string mode = argc == 3 ? argv[2] : "";
    if (mode != "refs" && mode != "once" && mode != "serve") {
        std::fprintf(stderr, "usage: %s <folder> refs|once|serve\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    for (const char* sub : {"/a", "/b", "/live"})
        plat::MakeFolder(folder + sub, 0700);
    std::vector<Writer> live = MakeWriters(folder + "/live");
    if (live.empty())
        return 1;
    if (mode == "once")
        return WriteAll(live, 'a') ? 0 : 1;
    if (mode == "refs") {
        std::vector<Writer> a = MakeWriters(folder + "/a"), b = MakeWriters(folder + "/b");
        const auto start = std::chrono::steady_clock::now();
        if (a.empty() || b.empty() || !WriteAll(a, 'a') || !WriteAll(b, 'b') || !WriteAll(live, 'o'))
            return 1;
        const auto round = (std::chrono::steady_clock::now() - start) / 3;
        std::printf("%lld\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(round).count()));
        return 0;
    }
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        std::fflush(stdout);
        const pid_t writer = ::fork();
        if (writer < 0)
            return 1;
        if (writer == 0)
            WriteUntilKilled(live);
        int status = 0;
        ::waitpid(writer, &status, 0);
        std::printf("ended\n");
        std::fflush(stdout);
    }
    return 0;
}
