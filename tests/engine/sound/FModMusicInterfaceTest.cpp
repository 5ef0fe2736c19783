/*
 * Tests the music player against two backends. The first is FakeFMod, which swaps the
 * FMOD_INSTANCE entry points for logging lambdas; the second is the built-in playback that mixes
 * into plat::AudioOutput::Mixer(). The fake logs calls through qvtest::LogCall with handles
 * counted up from 100. Each test clears the log with TakeCalls and then compares the exact calls
 * that one player action produced. Sample songs go through a music cache under the app data
 * folder: tests set that folder, some also change the working directory, and both are restored at
 * the end. A plain MusicInterface is checked to do nothing.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/TempDir.h"
#include "common/TestFiles.h"
#include "engine/core/Paths.h"
#include "engine/sound/CallLog.h"
#include "engine/sound/DSoundManager.h"
#include "engine/sound/FModMusicInterface.h"
#include "engine/sound/MusicInterface.h"
#include "platform/audio/AudioOutput.h"
#include "platform/music/PcmDecoder.h"
#include "platform/music/SoundFixtures.h"

using namespace Kivo;
using SAMPLE = FMOD_INSTANCE::SAMPLE;
using MODULE = FMOD_INSTANCE::MODULE;

namespace {

// Both fake IsPlaying entries return this value. Lambdas without captures can only reach globals,
// so tests flip this flag between calls.
bool gPlaying = false;

// Handles are small fake addresses; logged as numbers.
MODULE* Mod(uintptr_t n)
{
    // Never dereferenced; the number only identifies the handle in the log.
    return reinterpret_cast<MODULE*>(n);
}
SAMPLE* Smp(uintptr_t n)
{
    return reinterpret_cast<SAMPLE*>(n);
}
// Next fake handle. It is reset to 100 by each FakeFMod, so the first loaded song is 100, the next
// 101, and so on.
uintptr_t gNext = 100;

// Replaces the entries the music interface calls; restored on destruction.
struct FakeFMod {
    FMOD_INSTANCE* fm;
    FMOD_INSTANCE saved;
    // Keeps a whole copy of the table so the destructor can put every entry back before releasing
    // it.
    FakeFMod() : fm(FMOD_INSTANCE::Acquire()), saved(*fm)
    {
        qvtest::CallLog().clear();
        gNext = 100;
        gPlaying = false;
        // Loads log nothing, so the log holds only the calls made while controlling songs.
        fm->FMUSIC_LoadSong = [](const char*) { return Mod(gNext++); };
        fm->FMUSIC_FreeSong = [](MODULE* m) {
            qvtest::LogCall("FreeSong", uintptr_t(m));
            return (signed char)1;
        };
        fm->FMUSIC_PlaySong = [](MODULE* m) {
            qvtest::LogCall("PlaySong", uintptr_t(m));
            return (signed char)1;
        };
        fm->FMUSIC_StopSong = [](MODULE* m) {
            qvtest::LogCall("StopSong", uintptr_t(m));
            return (signed char)1;
        };
        fm->FMUSIC_SetLooping = [](MODULE* m, signed char l) {
            qvtest::LogCall("SetLooping", uintptr_t(m), int(l));
            return (signed char)1;
        };
        fm->FMUSIC_SetOrder = [](MODULE* m, int o) {
            qvtest::LogCall("SetOrder", uintptr_t(m), o);
            return (signed char)1;
        };
        fm->FMUSIC_SetPaused = [](MODULE* m, signed char p) {
            qvtest::LogCall("SongPaused", uintptr_t(m), int(p));
            return (signed char)1;
        };
        fm->FMUSIC_SetMasterVolume = [](MODULE* m, int v) {
            qvtest::LogCall("MasterVolume", uintptr_t(m), v);
            return (signed char)1;
        };
        fm->FMUSIC_IsPlaying = [](MODULE* m) {
            qvtest::LogCall("SongIsPlaying", uintptr_t(m));
            return (signed char)gPlaying;
        };
        fm->FSOUND_PlaySound = [](int c, SAMPLE* s) {
            qvtest::LogCall("PlaySound", c, uintptr_t(s));
            return c;
        };
        fm->FSOUND_StopSound = [](int c) {
            qvtest::LogCall("StopSound", c);
            return (signed char)1;
        };
        fm->FSOUND_SetVolume = [](int c, int v) {
            qvtest::LogCall("SetVolume", c, v);
            return (signed char)1;
        };
        fm->FSOUND_SetPaused = [](int c, signed char p) {
            qvtest::LogCall("SetPaused", c, int(p));
            return (signed char)1;
        };
        fm->FSOUND_SetLoopMode = [](int c, unsigned m) {
            qvtest::LogCall("SetLoopMode", c, m);
            return (signed char)1;
        };
        fm->FSOUND_IsPlaying = [](int c) {
            qvtest::LogCall("IsPlaying", c);
            return (signed char)gPlaying;
        };
        fm->FSOUND_Sample_Load = [](int, const char* n, unsigned, int, int) {
            // A name containing "missing" fails without using up a handle number, which is why
            // later loads get 103 and 104.
            return std::string(n).find("missing") != std::string::npos ? nullptr : Smp(gNext++);
        };
        fm->FSOUND_Sample_Free = [](SAMPLE* s) { qvtest::LogCall("SampleFree", uintptr_t(s)); };
        fm->FSOUND_Sample_GetMode = [](SAMPLE*) { return 0x10u | 0x20u; };
        fm->FSOUND_Sample_GetDefaults = [](SAMPLE*, int* f, int*, int*, int*) {
            *f = 22050;
            return (signed char)1;
        };
        fm->FSOUND_Sample_GetLength = [](SAMPLE*) { return 4u; };
        fm->FSOUND_Sample_Lock = [](SAMPLE*, int, int, void**, void**, unsigned*, unsigned*) { return (signed char)0; };
    }
    ~FakeFMod()
    {
        *fm = saved;
        FMOD_INSTANCE::Release();
    }
};

} // namespace

TEST(MusicInterface, TheNullInterfaceDoesNothing)
{
    MusicInterface m;
    // The base class refuses every load, ignores every other call and reports nothing as playing.
    EXPECT_FALSE(m.LoadMusic(1, "anything.ogg"));
    m.PlayMusic(1, 0, false);
    m.FadeIn(1, 0, 0.1, false);
    m.FadeOutAllSongs(true, 0.1);
    m.SetVolume(0.5);
    m.UpdateFades();
    m.StopAllMusic();
    m.FreeAllSongs();
    EXPECT_FALSE(m.IsPlaying(1));
}

TEST(FModMusicInterface, PlaysModulesAndSampleSongsOnTheirOwnChannels)
{
    FakeFMod fake;
    FModMusicInterface m(nullptr);
    ASSERT_TRUE(m.LoadMusic(1, "tune.it"));
    // Discards the log so only the calls of the next action are compared.
    qvtest::TakeCalls();
    m.PlayMusic(1, 5, true);
    // Volume and looping are set before the song starts; the start order is set only after it has
    // started.
    EXPECT_EQ((qvtest::Calls{"MasterVolume(100,100)", "SetLooping(100,1)", "PlaySong(100)", "SetOrder(100,5)"}),
              qvtest::TakeCalls());
    m.FadeIn(1, -1, 0.1, false);
    // The song is not playing, so FadeIn starts it, and the -1 order leaves the order alone.
    EXPECT_EQ((qvtest::Calls{"MasterVolume(100,100)", "SetLooping(100,2)", "SongIsPlaying(100)", "PlaySong(100)"}),
              qvtest::TakeCalls());
    gPlaying = true;
    m.FadeIn(1, 2, 0.1, false);
    // The song is already playing, so it is not restarted and only the order moves to 2.
    EXPECT_EQ((qvtest::Calls{"MasterVolume(100,100)", "SetLooping(100,2)", "SongIsPlaying(100)", "SetOrder(100,2)"}),
              qvtest::TakeCalls());
    EXPECT_TRUE(m.IsPlaying(1));
    qvtest::TakeCalls();

    std::string oldAppData = GetAppDataDirectory();
    // With an empty app data folder there is no cache, so sample songs load through
    // FSOUND_Sample_Load.
    SetAppDataDirectory(""); // no cache: samples load straight from the ".ogg"
    ASSERT_TRUE(m.LoadSampleSong(4, "music\\a", true));
    ASSERT_TRUE(m.LoadSampleSong(5, "music\\b", false));
    EXPECT_FALSE(m.LoadSampleSong(6, "music\\missing", false));
    m.PlayMusic(4, 7, true);
    m.PlayMusic(5, 0, false);
    // Each sample song plays on the channel numbered like its id; the loop flag gives loop mode 2,
    // and no loop gives 1.
    EXPECT_EQ((qvtest::Calls{"PlaySound(4,101)", "SetLoopMode(4,2)", "SetVolume(4,100)", "PlaySound(5,102)",
                             "SetLoopMode(5,1)", "SetVolume(5,100)"}),
              qvtest::TakeCalls());
    m.StopMusic(4);
    EXPECT_EQ((qvtest::Calls{"StopSound(4)"}), qvtest::TakeCalls());
    // A sample song asks its own channel whether it plays.
    gPlaying = false;
    EXPECT_FALSE(m.IsPlaying(5));
    EXPECT_EQ((qvtest::Calls{"IsPlaying(5)"}), qvtest::TakeCalls());
    // A stopped sample song is restarted by FadeIn; below, a playing one only gets its volume set.
    m.FadeIn(5, 0, 0.1, false);
    EXPECT_EQ((qvtest::Calls{"IsPlaying(5)", "PlaySound(5,102)", "SetLoopMode(5,1)", "SetVolume(5,100)"}),
              qvtest::TakeCalls());
    gPlaying = true;
    m.FadeIn(5, 0, 0.1, false);
    EXPECT_EQ((qvtest::Calls{"IsPlaying(5)", "SetVolume(5,100)"}), qvtest::TakeCalls());
    m.PauseSong(5);
    m.ResumeSong(1);
    // Pausing a sample song pauses its channel, while resuming a module goes through the song
    // call.
    EXPECT_EQ((qvtest::Calls{"SetPaused(5,1)", "SongPaused(100,0)"}), qvtest::TakeCalls());

    // Loading a taken id keeps the old song and gives the new handle back.
    ASSERT_TRUE(m.LoadMusic(1, "other.it"));
    ASSERT_TRUE(m.LoadSampleSong(5, "music\\c", false));
    // 103 and 104 are the handles just loaded, so songs 100 and 102 stay in place.
    EXPECT_EQ((qvtest::Calls{"FreeSong(103)", "SampleFree(104)"}), qvtest::TakeCalls());

    // Both the module and the sample song get the new volume, sent as 50 out of 100.
    m.SetVolume(0.5);
    qvtest::Calls all = qvtest::TakeCalls();
    EXPECT_NE(std::find(all.begin(), all.end(), "MasterVolume(100,50)"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "SetVolume(5,50)"), all.end());
    // Freeing keeps the null behaviour.
    m.FreeSong(1);
    m.FreeAllSongs();
    // Neither call reaches the backend, and song 1 stays registered.
    EXPECT_TRUE(qvtest::TakeCalls().empty());
    EXPECT_TRUE(m.FindSong(1));
    SetAppDataDirectory(oldAppData);
}

TEST(FModMusicInterface, FadesStepByStep)
{
    FakeFMod fake;
    FModMusicInterface m(nullptr);
    ASSERT_TRUE(m.LoadMusic(1, "tune.it"));
    qvtest::TakeCalls();
    // Starting from volume 0, each UpdateFades adds 0.25.
    m.FadeIn(1, -1, 0.25, false);
    qvtest::TakeCalls();
    for (int i = 0; i < 5; ++i)
        m.UpdateFades();
    // 0.25, 0.5, 0.75, 1.0 (still fading), then clamped to 1 and done.
    EXPECT_EQ((qvtest::Calls{"MasterVolume(100,25)", "MasterVolume(100,50)", "MasterVolume(100,75)",
                             "MasterVolume(100,100)", "MasterVolume(100,100)"}),
              qvtest::TakeCalls());
    // The fade step is cleared once the volume is clamped at 1.
    EXPECT_EQ(0.0, m.FindSong(1)->fadeStep);

    // Fading out with stop goes from 0.75 down to 0, where the song is stopped; one more update
    // still sends volume 0.
    m.FadeOut(1, true, 0.25);
    for (int i = 0; i < 5; ++i)
        m.UpdateFades();
    EXPECT_EQ((qvtest::Calls{"MasterVolume(100,75)", "MasterVolume(100,50)", "MasterVolume(100,25)",
                             "MasterVolume(100,0)", "StopSong(100)", "MasterVolume(100,0)"}),
              qvtest::TakeCalls());
    // Unlike the other player, a song at volume 0 takes the fade step.
    m.FadeOut(1, false, 0.5);
    EXPECT_EQ(-0.5, m.FindSong(1)->fadeStep);
    m.SetSongVolume(1, 1.5);
    // The song keeps 1.5, but FMOD is sent no more than 100.
    EXPECT_EQ((qvtest::Calls{"MasterVolume(100,100)"}), qvtest::TakeCalls());
    EXPECT_EQ(1.5, m.FindSong(1)->volume);
}

TEST(FModMusicInterface, SampleSongsAreDecodedOnceIntoTheMusicCache)
{
    qvtest::TempDir dir;
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    // Relative song names such as "music\\tone" resolve against the working directory, so the test
    // moves into the temporary folder.
    ASSERT_EQ(0, chdir(dir.Path().c_str()));
    std::string oldAppData = GetAppDataDirectory();
    SetAppDataDirectory(dir.Path() + "/appdata/");
    mkdir("music", 0755);
    dir.Write("music/tone.ogg", qvtest::ReadFile(std::string(QV_TEST_DATA_DIR) + "/sound/tone.ogg"));
    {
        FModMusicInterface m(nullptr);
        ASSERT_TRUE(m.LoadSampleSong(2, "music\\tone", true));
        // The cache path is the app data folder, then cached/music, then the song path with its
        // backslash turned into a slash.
        std::string cache = qvtest::ReadFile("appdata/cached/music/music/tone.wav");
        plat::DecodedSound d;
        auto dec = plat::OpenOggDecoder(plat::DiskSource::Open("music/tone.ogg"));
        ASSERT_TRUE(plat::DecodeWhole(*dec, &d));
        // The cache holds the whole decoded ogg as a 16-bit mono 22050 Hz wav.
        EXPECT_EQ(qvtest::MakeWav(1, 22050, 16, qvtest::Samples16(d.samples)), cache);
        // Sound effects of the same name have their own cache file.
        EXPECT_NE(FModMusicInterface::MusicCacheFile("music\\tone"), DSoundManager::CacheFileName("music\\tone"));

        // The next load takes the cache; a newer source is decoded again.
        std::string marked = cache;
        // Flips one bit so a later read can tell whether the cache was rewritten.
        marked[44] ^= 0x40;
        dir.Write("appdata/cached/music/music/tone.wav", marked);
        struct timespec old[2] = {{1000, 0}, {1000, 0}};
        // The source is dated far older than the cache, so the next load uses the cache as it is.
        ASSERT_EQ(0, utimensat(AT_FDCWD, "music/tone.ogg", old, 0));
        ASSERT_TRUE(m.LoadSampleSong(3, "music\\tone", true));
        EXPECT_EQ(marked, qvtest::ReadFile("appdata/cached/music/music/tone.wav"));
        struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
        ASSERT_EQ(0, utimensat(AT_FDCWD, "music/tone.ogg", now, 0));
        struct timespec older[2] = {{2000, 0}, {2000, 0}};
        // The source is now newer than the cache, so the song is decoded again and the marked copy
        // is replaced.
        ASSERT_EQ(0, utimensat(AT_FDCWD, "appdata/cached/music/music/tone.wav", older, 0));
        ASSERT_TRUE(m.LoadSampleSong(4, "music\\tone", true));
        EXPECT_EQ(cache, qvtest::ReadFile("appdata/cached/music/music/tone.wav"));
        // With no ogg and no cache, the load fails.
        EXPECT_FALSE(m.LoadSampleSong(5, "music\\absent", true));
    }
    SetAppDataDirectory(oldAppData);
    ASSERT_EQ(0, chdir(cwd));
}

TEST(FModMusicInterface, IntroAndLoopJoinIntoOneSampleThatRepeatsTheLoop)
{
    qvtest::TempDir dir;
    std::string oldAppData = GetAppDataDirectory();
    SetAppDataDirectory(dir.Path() + "/appdata/");
    // Decoded copies already in the cache stand for the songs (no ".ogg" beside them).
    std::string folder = dir.Path() + "/appdata/cached/music" + dir.Path();
    MakeDirectories(folder, 0700);
    dir.Write("appdata/cached/music" + dir.Path() + "/intro.wav",
              qvtest::MakeWav(1, 44100, 16, qvtest::Samples16({100, 200, 300})));
    dir.Write("appdata/cached/music" + dir.Path() + "/loop.wav",
              qvtest::MakeWav(1, 44100, 16, qvtest::Samples16({1000, 2000})));
    dir.Write("appdata/cached/music" + dir.Path() + "/slow.wav",
              qvtest::MakeWav(1, 22050, 16, qvtest::Samples16({1, 2})));
    // Run from "/", this relative path names the same folder, so the songs map onto the cache
    // files written above.
    std::string base = dir.Path().substr(1) + "/"; // relative to the root folder
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, chdir("/"));
    {
        FModMusicInterface m(nullptr);
        // The loop's 22050 Hz does not match the intro's 44100 Hz, so the join is refused.
        EXPECT_FALSE(m.LoadSampleSongWithIntro(8, base + "intro", base + "slow", true));
        ASSERT_TRUE(m.LoadSampleSongWithIntro(7, base + "intro", base + "loop", true));
        m.SetVolume(1.0);
        m.PlayMusic(7, 0, false);
        EXPECT_TRUE(m.IsPlaying(7));
        std::vector<int16_t> out(2 * 9);
        plat::AudioOutput::Mixer().Pull(out.data(), 9);
        // The three intro frames play first, then the two loop frames repeat, even though
        // PlayMusic was asked not to loop.
        int16_t expected[] = {100, 200, 300, 1000, 2000, 1000, 2000, 1000, 2000};
        // Only the left sample of each frame is checked.
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(expected[i], out[2 * i]) << i;
        m.StopMusic(7);
        EXPECT_FALSE(m.IsPlaying(7));
    }
    ASSERT_EQ(0, chdir(cwd));
    SetAppDataDirectory(oldAppData);
}

TEST(FModMusicInterface, BuiltInPlayerPlaysAModule)
{
    qvtest::TempDir dir;
    // No FakeFMod is installed here, so the built-in module player is used.
    dir.Write("tune.mod", qvtest::MakeMod());
    FModMusicInterface m(nullptr);
    // A missing file fails without taking the id, so the same id can be loaded next.
    EXPECT_FALSE(m.LoadMusic(1, dir.File("none.mod")));
    ASSERT_TRUE(m.LoadMusic(1, dir.File("tune.mod")));
    m.PlayMusic(1, 0, false);
    EXPECT_TRUE(m.IsPlaying(1));
    std::vector<int16_t> out(2 * 2048);
    plat::AudioOutput::Mixer().Pull(out.data(), 2048);
    int loud = 0;
    for (int16_t v : out)
        loud += v != 0;
    // More than 100 nonzero values out of the 4096 samples shows that the module is audible.
    EXPECT_GT(loud, 100);
    m.PauseSong(1);
    // A paused song reports as not playing.
    EXPECT_FALSE(m.IsPlaying(1));
    m.ResumeSong(1);
    EXPECT_TRUE(m.IsPlaying(1));
    m.StopMusic(1);
    EXPECT_FALSE(m.IsPlaying(1));
}
