/*
 * Exercises how DSoundManager loads sounds by name and keeps decoded copies of compressed sources
 * as per-user cache files. Each case builds a scratch game folder through GameFolder and writes
 * source files under sounds/. It then calls LoadSoundFile with a backslash name and no extension,
 * and compares the slot's buffer bytes with the expected samples and the cache file under
 * appdata/cached/ with the exact layout ExpectedCache builds. Cache files are then altered,
 * replaced by a FIFO or a link, damaged, or given a newer source time, to show when the cache is
 * read back, ignored or rewritten.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "common/HostileFiles.h"
#include "common/TempDir.h"
#include "common/TestFiles.h"
#include "engine/core/PakInterface.h"
#include "engine/core/Paths.h"
#include "engine/resources/PakWriter.h"
#include "engine/sound/DSoundManager.h"
#include "engine/sound/FModMusicInterface.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/SoundDevice.h"
#include "platform/fs/FileSystem.h"
#include "platform/music/FmodLibrary.h"
#include "platform/music/PcmDecoder.h"
#include "platform/music/SoundFixtures.h"

using namespace Kivo;

namespace {

// Runs in a scratch game folder (the working folder) with its own per-user folder.
struct GameFolder {
    qvtest::TempDir dir;
    std::string oldCwd;
    std::string oldAppData = GetAppDataDirectory();
    plat::AudioMixer mixer;
    std::unique_ptr<DSoundManager> manager;

    // Saves the working folder and switches into the scratch folder, so relative names like
    // sounds\beep resolve there. The per-user folder is appdata/ inside it, so cache files land in
    // the scratch folder too. The manager is created last, after both paths are set.
    explicit GameFolder(bool fmod = false)
    {
        char buf[4096];
        oldCwd = getcwd(buf, sizeof buf) ? buf : ".";
        EXPECT_EQ(0, chdir(dir.Path().c_str()));
        mkdir("sounds", 0755);
        mkdir("appdata", 0700);
        SetAppDataDirectory(dir.Path() + "/appdata/");
        manager = std::make_unique<DSoundManager>(std::make_unique<plat::SoundDevice>(mixer), fmod);
    }
    ~GameFolder()
    {
        // The manager goes first, while the scratch paths are still in effect; the per-user folder
        // and working folder are restored after it.
        manager.reset();
        SetAppDataDirectory(oldAppData);
        EXPECT_EQ(0, chdir(oldCwd.c_str()));
    }
    static void Write(const std::string& path, const std::string& bytes)
    {
        std::ofstream f(path, std::ios::binary);
        f << bytes;
    }
    // Maps a slash-separated source name to its cache file, e.g. sounds/beep gives
    // appdata/cached/sounds/beep.wav relative to the scratch folder.
    std::string CachePath(const std::string& name) const { return "appdata/cached/" + name + ".wav"; }
    std::string BufferBytes(int id) const
    {
        plat::SoundBuffer* b = manager->GetSoundBuffer(id);
        if (!b)
            return "<none>";
        void* p;
        uint32_t n;
        b->Lock(0, manager->GetDataSize(id), &p, &n, nullptr, nullptr, 0);
        std::string s(static_cast<char*>(p), n);
        b->Unlock(p, n, nullptr, 0);
        return s;
    }
};

// Returns the source time the loader stores in the cache, or 0 if GetSourceFileTime leaves it
// unset. The first case shows its unit: 100-nanosecond ticks counted from 1601, the Windows
// file-time epoch.
uint64_t FileTimeOf(const std::string& path)
{
    uint64_t t = 0;
    DSoundManager::GetSourceFileTime(path, &t);
    return t;
}

// The cache file the loader must write for these values.
std::string ExpectedCache(int channels, uint32_t rate, int bits, const std::string& source, uint64_t time,
                          const std::string& data)
{
    // Layout: a RIFF/WAVE header and a 16-byte PCM fmt chunk (block align channels*bits/8, byte
    // rate rate times that). Then a dep chunk with a 2-byte name length, the source name and its
    // 64-bit time as two little-endian halves. Then an xor chunk holding the one-byte key, and a
    // data chunk whose bytes are each XORed with that key.
    std::string s = "RIFF";
    qvtest::PutLe(s, uint32_t(data.size() + 36), 4);
    s += "WAVEfmt ";
    qvtest::PutLe(s, 16, 4);
    qvtest::PutLe(s, 1, 2);
    qvtest::PutLe(s, uint32_t(channels), 2);
    qvtest::PutLe(s, rate, 4);
    qvtest::PutLe(s, rate * uint32_t(channels * bits / 8), 4);
    qvtest::PutLe(s, uint32_t(channels * bits / 8), 2);
    qvtest::PutLe(s, uint32_t(bits), 2);
    s += "dep ";
    qvtest::PutLe(s, uint32_t(source.size() + 10), 4);
    qvtest::PutLe(s, uint32_t(source.size()), 2);
    s += source;
    qvtest::PutLe(s, uint32_t(time), 4);
    qvtest::PutLe(s, uint32_t(time >> 32), 4);
    s += "xor ";
    qvtest::PutLe(s, 1, 4);
    s.push_back(char(DSoundManager::kCacheKey));
    s += "data";
    qvtest::PutLe(s, uint32_t(data.size()), 4);
    for (char c : data)
        s.push_back(char(c ^ char(DSoundManager::kCacheKey)));
    return s;
}

// Four mu-law bytes and the 16-bit samples the loader is expected to turn them into; used as the
// AU fixture throughout.
const std::string kMuLaw("\xFF\xF0\x80\x00", 4);
const std::string kMuLawDecoded = qvtest::Samples16({0, 120, 31616, -31616});

} // namespace

TEST(SoundCache, AuSourceWritesAByteExactCacheThatIsReusedUntilTheSourceChanges)
{
    GameFolder g;
    g.Write("sounds/beep.au", qvtest::MakeAu(4, 1, 8000, 1, kMuLaw));
    ASSERT_TRUE(g.manager->LoadSoundFile(0, "sounds\\beep"));
    EXPECT_EQ(kMuLawDecoded, g.BufferBytes(0)); // the live buffer was never scrambled
    std::string cache = qvtest::ReadFile(g.CachePath("sounds/beep"));
    uint64_t time = FileTimeOf("sounds/beep.au");
    ASSERT_NE(0u, time);
    // The cache records the source name in its backslash form with the extension found on disk. It
    // stores the data as 1 channel, 8000 Hz, 16 bits: the decoded width, not the 8-bit width of
    // the source.
    EXPECT_EQ(ExpectedCache(1, 8000, 16, "sounds\\beep.au", time, kMuLawDecoded), cache);

    // Reused: what the cache holds is what loads.
    std::string altered = cache;
    // Flipping the last data byte by 0x55 leaves the header valid. Seeing the flipped byte in the
    // buffer proves the cache was read, not the source decoded again.
    altered[altered.size() - 1] ^= 0x55;
    g.Write(g.CachePath("sounds/beep"), altered);
    ASSERT_TRUE(g.manager->LoadSoundFile(0, "sounds\\beep"));
    EXPECT_EQ(char(kMuLawDecoded.back() ^ 0x55), g.BufferBytes(0).back());

    // A new time on the source makes the copy stale: decoded and written again.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    // Sets both access and modification time to 1e9 seconds past the Unix epoch, so the time
    // stored in the cache no longer matches.
    ASSERT_EQ(0, utimensat(AT_FDCWD, "sounds/beep.au", times, 0));
    ASSERT_TRUE(g.manager->LoadSoundFile(0, "sounds\\beep"));
    EXPECT_EQ(kMuLawDecoded, g.BufferBytes(0));
    EXPECT_EQ(ExpectedCache(1, 8000, 16, "sounds\\beep.au", FileTimeOf("sounds/beep.au"), kMuLawDecoded),
              qvtest::ReadFile(g.CachePath("sounds/beep")));
    // 1e9 seconds, plus the 11644473600 seconds between 1601 and 1970, times 10^7 ticks per
    // second.
    EXPECT_EQ((1000000000ULL + 11644473600ULL) * 10000000ULL, FileTimeOf("sounds/beep.au"));
}

// A cache file is a per-user file: a FIFO at its name (no waiting) or a link planted there
// (to a crafted cache elsewhere) is not read; the source is decoded and the cache written anew.
TEST(SoundCache, OnlyTheUsersOwnRegularCacheFileIsRead)
{
    GameFolder g;
    g.Write("sounds/beep.au", qvtest::MakeAu(4, 1, 8000, 1, kMuLaw));
    ASSERT_TRUE(plat::MakeFolderTree("appdata/cached/sounds", 0700));
    qvtest::MakeFifo(g.CachePath("sounds/beep"));
    // RunWithin bounds the load to 10 units. The lambda returns 7 only when the load succeeds with
    // freshly decoded data, and the message reads a negative result as the load having blocked on
    // the FIFO.
    const int loaded = qvtest::RunWithin(
        10, [&] { return g.manager->LoadSoundFile(0, "sounds\\beep") && g.BufferBytes(0) == kMuLawDecoded ? 7 : 1; });
    EXPECT_EQ(loaded, 7) << (loaded < 0 ? "the load waited" : "");

    // A cache that matches the current source time but holds EVIL as its data; if it were read
    // through the link, the buffer would show those bytes.
    const std::string crafted = ExpectedCache(1, 8000, 16, "sounds\\beep.au", FileTimeOf("sounds/beep.au"), "EVIL");
    g.Write("elsewhere.wav", crafted);
    ::unlink(g.CachePath("sounds/beep").c_str());
    ASSERT_EQ(0, ::symlink((g.dir.Path() + "/elsewhere.wav").c_str(), g.CachePath("sounds/beep").c_str()));
    ASSERT_TRUE(g.manager->LoadSoundFile(0, "sounds\\beep"));
    EXPECT_EQ(kMuLawDecoded, g.BufferBytes(0));
    // The link's target is unchanged byte for byte, so the new cache was not written through the
    // link either.
    EXPECT_EQ(crafted, qvtest::ReadFile("elsewhere.wav"));
}

TEST(SoundCache, OggAndMp3SourcesWriteTheirDecodedData)
{
    // Runs once with FMod off and an Ogg source, once with FMod on and an MP3 source; each run
    // gets its own GameFolder.
    for (bool fmod : {false, true}) {
        GameFolder g(fmod);
        const char* ext = fmod ? "mp3" : "ogg";
        std::string fixture = std::string(QV_TEST_DATA_DIR) + "/sound/tone." + ext;
        g.Write(std::string("sounds/tone.") + ext, qvtest::ReadFile(fixture));
        ASSERT_TRUE(g.manager->LoadSoundFile(4, "sounds\\tone")) << ext;
        plat::DecodedSound expected;
        // The expected samples are the fixture decoded whole by the matching platform decoder;
        // both fixtures are stored as mono 22050 Hz, as the expected header states.
        auto decoder = fmod ? plat::OpenMp3Decoder(plat::DiskSource::Open(fixture))
                            : plat::OpenOggDecoder(plat::DiskSource::Open(fixture));
        ASSERT_TRUE(plat::DecodeWhole(*decoder, &expected));
        std::string data = qvtest::Samples16(expected.samples);
        EXPECT_EQ(data, g.BufferBytes(4)) << ext;
        std::string source = std::string("sounds\\tone.") + ext;
        EXPECT_EQ(ExpectedCache(1, 22050, 16, source, FileTimeOf(source), data),
                  qvtest::ReadFile(g.CachePath("sounds/tone")))
            << ext;
    }
}

TEST(SoundCache, WithoutFModAnMp3IsNotDecoded)
{
    GameFolder g(false);
    g.Write("sounds/tone.mp3", qvtest::ReadFile(std::string(QV_TEST_DATA_DIR) + "/sound/tone.mp3"));
    // With FMod off an MP3 is not a loadable source: the slot stays empty and the name is not
    // registered, so FindSoundByFileName gives -1.
    EXPECT_FALSE(g.manager->LoadSoundFile(4, "sounds\\tone"));
    EXPECT_EQ(nullptr, g.manager->GetSoundBuffer(4));
    EXPECT_EQ(-1, g.manager->FindSoundByFileName("sounds\\tone"));
}

TEST(SoundCache, PlainWavLoadsWithoutACacheAndAbsoluteNamesNeverUseOne)
{
    GameFolder g;
    g.Write("sounds/plain.wav", qvtest::MakeWav(2, 11025, 8, "abcd"));
    ASSERT_TRUE(g.manager->LoadSoundFile(1, "sounds\\plain"));
    // A PCM wav loads as is, its 8-bit stereo bytes unchanged, and no cache file is written for
    // it.
    EXPECT_EQ("abcd", g.BufferBytes(1));
    EXPECT_FALSE(qvtest::Exists(g.CachePath("sounds/plain")));

    g.Write("sounds/abs.au", qvtest::MakeAu(4, 1, 8000, 1, kMuLaw));
    ASSERT_TRUE(g.manager->LoadSoundFile(2, g.dir.Path() + "/sounds/abs"));
    EXPECT_EQ(kMuLawDecoded, g.BufferBytes(2));
    EXPECT_FALSE(qvtest::Exists(g.CachePath("sounds/abs")));
    // CacheFileName returns empty for drive paths, for names too short, and for any .. path
    // segment in either slash style. Two dots inside a segment name, as in ..x or y.., are
    // allowed. MusicCacheFile rejects .. segments the same way.
    EXPECT_TRUE(DSoundManager::CacheFileName("C:\\game\\sounds\\abs").empty());
    EXPECT_TRUE(DSoundManager::CacheFileName("ab").empty());
    EXPECT_TRUE(DSoundManager::CacheFileName("..\\..\\profile").empty());
    EXPECT_TRUE(DSoundManager::CacheFileName("sounds/../../x").empty());
    EXPECT_FALSE(DSoundManager::CacheFileName("sounds\\..x\\y..").empty());
    EXPECT_TRUE(FModMusicInterface::MusicCacheFile("music\\..\\..\\x").empty());

    // Without a per-user folder there is no cache at all (never in the working folder).
    SetAppDataDirectory("");
    ASSERT_TRUE(g.manager->LoadSoundFile(3, "sounds\\abs"));
    EXPECT_FALSE(qvtest::Exists("cached"));
}

TEST(SoundCache, NonPcmWavFallsThroughToTheNextFormat)
{
    GameFolder g;
    // The trailing 3 gives the wav a non-PCM format code. The loader skips it, finds
    // sounds/odd.au, decodes that and caches it.
    g.Write("sounds/odd.wav", qvtest::MakeWav(1, 8000, 16, "abcd", 3));
    g.Write("sounds/odd.au", qvtest::MakeAu(4, 1, 8000, 1, kMuLaw));
    ASSERT_TRUE(g.manager->LoadSoundFile(1, "sounds\\odd"));
    EXPECT_EQ(kMuLawDecoded, g.BufferBytes(1));
    EXPECT_TRUE(qvtest::Exists(g.CachePath("sounds/odd")));
}

TEST(SoundCache, ArchivedSourcesHaveTimeZeroAndStayCached)
{
    GameFolder g;
    PakWriter w;
    // The archive entry carries its own time, 123456789, yet the cache records 0 for it.
    ASSERT_TRUE(w.Add("sounds\\paked.au", qvtest::MakeAu(4, 1, 8000, 1, kMuLaw), 123456789));
    ASSERT_TRUE(w.Write(g.dir.File("sound.pak")));
    ASSERT_TRUE(gPakInterface->AddArchive(g.dir.File("sound.pak")));
    ASSERT_TRUE(g.manager->LoadSoundFile(6, "sounds\\paked"));
    EXPECT_EQ(ExpectedCache(1, 8000, 16, "sounds\\paked.au", 0, kMuLawDecoded),
              qvtest::ReadFile(g.CachePath("sounds/paked")));
    std::string altered = qvtest::ReadFile(g.CachePath("sounds/paked"));
    altered.back() ^= 1;
    g.Write(g.CachePath("sounds/paked"), altered);
    // The stored time 0 still matches the archived source, so the altered cache is read back and
    // the buffer ends with the flipped byte.
    ASSERT_TRUE(g.manager->LoadSoundFile(6, "sounds\\paked"));
    EXPECT_EQ(char(kMuLawDecoded.back() ^ 1), g.BufferBytes(6).back());
}

TEST(SoundCache, AuDecoding)
{
    GameFolder g;
    // 8-bit linear data is signed in the file and unsigned in the buffer.
    g.Write("sounds/lin.au", qvtest::MakeAu(4, 2, 8000, 1, std::string("\x00\x7F\x80\xFF", 4)));
    ASSERT_TRUE(g.manager->LoadSoundFile(1, "sounds\\lin"));
    // Each byte has its top bit flipped: 0x00 becomes 0x80, 0x7F becomes 0xFF, 0x80 becomes 0x00
    // and 0xFF becomes 0x7F.
    EXPECT_EQ(std::string("\x80\xFF\x00\x7F", 4), g.BufferBytes(1));
    // An unknown size (all ones) takes the rest of the file; a larger one too.
    g.Write("sounds/rest.au", qvtest::MakeAu(0xFFFFFFFF, 1, 8000, 1, kMuLaw, 32));
    ASSERT_TRUE(g.manager->LoadSoundFile(2, "sounds\\rest"));
    EXPECT_EQ(kMuLawDecoded, g.BufferBytes(2));
    // Unknown encodings, too many channels and bad signatures fail.
    g.Write("sounds/bad1.au", qvtest::MakeAu(4, 3, 8000, 1, kMuLaw));
    g.Write("sounds/bad2.au", qvtest::MakeAu(4, 1, 8000, 3, kMuLaw));
    // Replaces the four-byte signature with snd. and keeps the rest of a valid header.
    g.Write("sounds/bad3.au", "snd." + qvtest::MakeAu(4, 1, 8000, 1, kMuLaw).substr(4));
    // sounds\none has no file at all. None of the four loads may leave a buffer in slot 3.
    for (const char* n : {"sounds\\bad1", "sounds\\bad2", "sounds\\bad3", "sounds\\none"})
        EXPECT_FALSE(g.manager->LoadSoundFile(3, n)) << n;
    EXPECT_EQ(nullptr, g.manager->GetSoundBuffer(3));
}

TEST(SoundCache, DamagedCacheFilesAreDecodedAgain)
{
    GameFolder g;
    g.Write("sounds/beep.au", qvtest::MakeAu(4, 1, 8000, 1, kMuLaw));
    ASSERT_TRUE(g.manager->LoadSoundFile(0, "sounds\\beep"));
    const std::string good = qvtest::ReadFile(g.CachePath("sounds/beep"));
    // n is the length of the source name stored in the dep chunk; every offset after that chunk
    // shifts by it.
    const size_t n = std::string("sounds\\beep.au").size();
    // Offsets into the cache: format code at 20, channels at 22, bits at 34, the dep chunk's size
    // at 40, and the name from 46. The key is at 62+n and the data size at 67+n, which is 81 for
    // the 14-character sounds\beep.au.
    struct Damage {
        const char* what;
        size_t offset;
        std::string bytes;
    } cases[] = {
        {"data size past the end", 67 + n, std::string("\xFF\xFF\x00\x00", 4)},
        {"three channels", 22, std::string("\x03\x00", 2)},
        {"twelve bits", 34, std::string("\x0C\x00", 2)},
        {"float format", 20, std::string("\x03\x00", 2)},
        {"chunk past the end", 40, std::string("\xFF\xFF\xFF\x7F", 4)},
        {"not riff", 0, "RIFX"},
    };
    // Each damaged copy must be rejected; the source is decoded again and the cache rewritten to
    // exactly the good bytes.
    for (const Damage& d : cases) {
        std::string bad = good;
        bad.replace(d.offset, d.bytes.size(), d.bytes);
        g.Write(g.CachePath("sounds/beep"), bad);
        ASSERT_TRUE(g.manager->LoadSoundFile(0, "sounds\\beep")) << d.what;
        EXPECT_EQ(kMuLawDecoded, g.BufferBytes(0)) << d.what;
        EXPECT_EQ(good, qvtest::ReadFile(g.CachePath("sounds/beep"))) << d.what;
    }
    // A cache cut off right after the dep chunk's tag is rejected the same way.
    g.Write(g.CachePath("sounds/beep"), good.substr(0, 40));
    ASSERT_TRUE(g.manager->LoadSoundFile(0, "sounds\\beep"));
    EXPECT_EQ(good, qvtest::ReadFile(g.CachePath("sounds/beep")));
}

TEST(SoundCache, SourceNamesLongerThan255CharactersAreReadWhole)
{
    GameFolder g;
    // 200 plus 100 characters, plus the folder names, give a name over 255 characters; the dep
    // chunk's 2-byte length field can still hold it.
    std::string folder = "sounds/" + std::string(200, 'a');
    mkdir(folder.c_str(), 0755);
    std::string source = folder + "/" + std::string(100, 'b') + ".au";
    // Only the source's name and time go into the cache. Its content is never decoded here, since
    // ReadCachedWave reads the named cache file straight into slot 9.
    g.Write(source, "x");
    std::string data = qvtest::Samples16({1, 2});
    g.Write("long.wav", ExpectedCache(1, 8000, 16, source, FileTimeOf(source), data));
    ASSERT_TRUE(g.manager->ReadCachedWave(9, "long.wav"));
    EXPECT_EQ(data, g.BufferBytes(9));
    // Any key reads back.
    std::string other = ExpectedCache(1, 8000, 16, "", 0, data);
    // keyAt is the key byte, 8 bytes past the xor tag (tag plus size), and the data starts 9 bytes
    // after it (key, data tag, size). Each data byte is XORed again so it is stored under key 0x11
    // instead of kCacheKey.
    size_t keyAt = other.find("xor ") + 8;
    for (size_t i = keyAt + 9; i < other.size(); ++i)
        other[i] = char(other[i] ^ other[keyAt] ^ 0x11);
    other[keyAt] = 0x11;
    g.Write("other.wav", other);
    ASSERT_TRUE(g.manager->ReadCachedWave(9, "other.wav"));
    EXPECT_EQ(data, g.BufferBytes(9));
}
