/*
 * Tests the music interface against faked player entry points: FakeBass swaps the function
 * pointers of the shared BASS_INSTANCE for lambdas that record each call in the qvtest call log.
 * The tests compare the calls taken after each step with an expected list. gActive supplies the
 * state each channel reports, and gNextHandle hands out channel handles; tests reset it to 10 so
 * expected handles are known. The cases cover setup and teardown for both player generations,
 * volume, loading streams and modules, playback, pausing and fades; the last test keeps the real
 * player apart from device setup and pulls samples through the platform mixer.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "engine/sound/CallLog.h"
#include "engine/sound/BASS_INSTANCE.h"
#include "engine/sound/BassMusicInterface.h"
#include "platform/audio/AudioOutput.h"
#include "platform/music/SoundFixtures.h"

using namespace Kivo;
using DWORD = BASS_INSTANCE::DWORD;
using QWORD = BASS_INSTANCE::QWORD;

namespace {

// Channels answer IsActive from gActive.
std::map<DWORD, DWORD> gActive;
// Each successful fake load or stream creation takes the next value; a failed stream creation
// takes none.
DWORD gNextHandle = 10;

// Replaces the entries of the shared instance; restored on destruction.
struct FakeBass {
    BASS_INSTANCE* bass;
    BASS_INSTANCE saved;
    // The instance is acquired and copied before any entry is replaced, so the destructor can put
    // the real entries back; mVersion2 decides whether the interface calls Init2 or Init1 in these
    // tests.
    explicit FakeBass(bool version2 = true) : bass(BASS_INSTANCE::Acquire()), saved(*bass)
    {
        // Clearing both keeps calls and channel states from an earlier test out of this one.
        qvtest::CallLog().clear();
        gActive.clear();
        bass->mVersion2 = version2;
        bass->BASS_Init2 = [](int d, DWORD f, DWORD fl, void*, void*) {
            qvtest::LogCall("Init2", d, f, fl);
            return 1;
        };
        bass->BASS_Init1 = [](int d, DWORD f, DWORD fl, void*) {
            qvtest::LogCall("Init1", d, f, fl);
            return 1;
        };
        bass->BASS_Free = [] {
            qvtest::LogCall("Free");
            return 1;
        };
        bass->BASS_Stop = [] {
            qvtest::LogCall("Stop");
            return 1;
        };
        bass->BASS_Start = [] {
            qvtest::LogCall("Start");
            return 1;
        };
        bass->BASS_SetGlobalVolumes = [](int a, int b, int c) {
            qvtest::LogCall("SetGlobalVolumes", a, b, c);
            return 1;
        };
        bass->BASS_SetConfig = [](DWORD o, DWORD v) {
            qvtest::LogCall("SetConfig", o, v);
            return 1;
        };
        bass->BASS_ChannelStop = [](DWORD c) {
            qvtest::LogCall("ChannelStop", c);
            return 1;
        };
        bass->BASS_ChannelPlay = [](DWORD c, int r) {
            qvtest::LogCall("ChannelPlay", c, r);
            return 1;
        };
        bass->BASS_ChannelPause = [](DWORD c) {
            qvtest::LogCall("ChannelPause", c);
            return 1;
        };
        bass->BASS_ChannelSetAttributes = [](DWORD c, int f, int v, int p) {
            qvtest::LogCall("SetAttributes", c, f, v, p);
            return 1;
        };
        bass->BASS_ChannelSetPosition = [](DWORD c, QWORD p) {
            qvtest::LogCall("SetPosition", c, p);
            return 1;
        };
        // A channel never set in gActive reports 0, since the map's operator[] inserts a zero
        // entry.
        bass->BASS_ChannelIsActive = [](DWORD c) { return gActive[c]; };
        bass->BASS_ChannelSetFlags = [](DWORD c, DWORD f) {
            qvtest::LogCall("SetFlags", c, f);
            // Returns the flags it was given.
            return f;
        };
        bass->BASS_MusicLoad2 = [](int, const void*, QWORD, DWORD, DWORD fl, DWORD fr) {
            qvtest::LogCall("MusicLoad2", fl, fr);
            return gNextHandle++;
        };
        bass->BASS_MusicLoad1 = [](int, const void*, DWORD, DWORD, DWORD fl) {
            qvtest::LogCall("MusicLoad1", fl);
            return gNextHandle++;
        };
        bass->BASS_MusicFree = [](DWORD c) {
            qvtest::LogCall("MusicFree", c);
            return 1;
        };
        bass->BASS_MusicSetAttribute = [](DWORD c, DWORD a, DWORD v) {
            qvtest::LogCall("MusicSetAttribute", c, a, v);
            return 1;
        };
        bass->BASS_StreamCreateFile = [](int, const void* f, QWORD, QWORD, DWORD fl) -> DWORD {
            qvtest::LogCall("StreamCreateFile", fl);
            // Fails with handle 0 only for a path containing 'missing'; any other path succeeds
            // whether or not the file exists.
            return std::string(static_cast<const char*>(f)).find("missing") != std::string::npos ? 0 : gNextHandle++;
        };
        bass->BASS_StreamFree = [](DWORD c) {
            qvtest::LogCall("StreamFree", c);
            return 1;
        };
    }
    ~FakeBass()
    {
        *bass = saved;
        BASS_INSTANCE::Release();
    }
};

} // namespace

TEST(BassMusicInterface, StartsAndEndsThePlayerOfEitherGeneration)
{
    {
        FakeBass fake;
        BassMusicInterface m(nullptr);
        // Version 2 setup is Init2 on device 1 at 44100, a SetConfig of 2000 for option 0, then
        // Start.
        EXPECT_EQ((qvtest::Calls{"Init2(1,44100,0)", "SetConfig(0,2000)", "Start()"}), qvtest::TakeCalls());
        m.SetVolume(0.85);
        // 0.85 goes to options 6 and 5 as the whole number 85.
        EXPECT_EQ((qvtest::Calls{"SetConfig(6,85)", "SetConfig(5,85)"}), qvtest::TakeCalls());
        m.SetVolume(1.7); // handed to the player clamped
        EXPECT_EQ((qvtest::Calls{"SetConfig(6,100)", "SetConfig(5,100)"}), qvtest::TakeCalls());
    }
    // The interface is destroyed before the fake, so Stop and Free are logged while the fake
    // entries are still in place.
    EXPECT_EQ((qvtest::Calls{"Stop()", "Free()"}), qvtest::TakeCalls());
    FakeBass fake(false);
    BassMusicInterface m(nullptr);
    EXPECT_EQ((qvtest::Calls{"Init1(-1,44100,0)", "Start()"}), qvtest::TakeCalls());
    m.SetVolume(0.85);
    // The older generation starts on device -1 and gets one call with 34 for all three volumes
    // instead of two SetConfig calls.
    EXPECT_EQ((qvtest::Calls{"SetGlobalVolumes(34,34,34)"}), qvtest::TakeCalls());
}

TEST(BassMusicInterface, LoadsStreamsByExtensionAndEverythingElseAsModules)
{
    FakeBass fake;
    qvtest::TempDir dir;
    dir.Write("tune", "module bytes");
    BassMusicInterface m(nullptr);
    qvtest::TakeCalls();
    // Set after construction so the first loaded song gets handle 10.
    gNextHandle = 10;
    EXPECT_TRUE(m.LoadMusic(1, dir.File("song.OGG")));
    EXPECT_TRUE(m.LoadMusic(2, dir.File("tune")));
    EXPECT_FALSE(m.LoadMusic(3, dir.File("absent.it"))); // must open through the file functions
    EXPECT_FALSE(m.LoadMusic(4, dir.File("missing.mp3")));
    // Four loads give three calls: absent.it fails before reaching the player, song.OGG becomes a
    // stream by its upper-case extension though never written, and tune, with no extension, goes
    // to MusicLoad2 with flags 516.
    EXPECT_EQ((qvtest::Calls{"StreamCreateFile(0)", "MusicLoad2(516,0)", "StreamCreateFile(0)"}), qvtest::TakeCalls());
    EXPECT_EQ(10u, m.FindSong(1)->stream);
    EXPECT_EQ(11u, m.FindSong(2)->music);
    EXPECT_EQ(nullptr, m.FindSong(3));
    // A second load under a taken id keeps the first song and frees the new handle.
    EXPECT_TRUE(m.LoadMusic(1, dir.File("other.wav")));
    // The duplicate load under id 1 gets handle 12, which is freed at once while LoadMusic still
    // returns true.
    EXPECT_EQ((qvtest::Calls{"StreamCreateFile(0)", "StreamFree(12)"}), qvtest::TakeCalls());
    EXPECT_EQ(10u, m.FindSong(1)->stream);
    m.FreeSong(2);
    // A module is stopped and freed with MusicFree; the stream in the next step is freed with
    // StreamFree.
    EXPECT_EQ((qvtest::Calls{"ChannelStop(11)", "MusicFree(11)"}), qvtest::TakeCalls());
    m.FreeAllSongs();
    EXPECT_EQ((qvtest::Calls{"ChannelStop(10)", "StreamFree(10)"}), qvtest::TakeCalls());
    EXPECT_EQ(nullptr, m.FindSong(1));
}

TEST(BassMusicInterface, PlaysStreamsFromBytesAndModulesFromOrders)
{
    FakeBass fake;
    qvtest::TempDir dir;
    dir.Write("tune.xm", "x");
    BassMusicInterface m(nullptr);
    gNextHandle = 10;
    m.LoadMusic(1, dir.File("song.wav"));
    m.LoadMusic(2, dir.File("tune.xm"));
    qvtest::TakeCalls();
    m.PlayMusic(1, -1, false);
    // Every play first sets the attributes with volume 100 and stops the channel; noLoop false
    // adds flag 4, and offset -1 plays with restart 0 and sets no position.
    EXPECT_EQ(
        (qvtest::Calls{"SetAttributes(10,-1,100,-101)", "ChannelStop(10)", "SetFlags(10,4)", "ChannelPlay(10,0)"}),
        qvtest::TakeCalls());
    m.PlayMusic(1, 0, true);
    EXPECT_EQ(
        (qvtest::Calls{"SetAttributes(10,-1,100,-101)", "ChannelStop(10)", "SetFlags(10,0)", "ChannelPlay(10,1)"}),
        qvtest::TakeCalls());
    // A stream's byte offset is applied by SetPosition after ChannelPlay, which gets restart 1.
    m.PlayMusic(1, 4000, false);
    EXPECT_EQ((qvtest::Calls{"SetAttributes(10,-1,100,-101)", "ChannelStop(10)", "SetFlags(10,4)", "ChannelPlay(10,1)",
                             "SetPosition(10,4000)"}),
              qvtest::TakeCalls());
    m.PlayMusic(2, 3, false);
    // A module is stopped twice and positioned before flags and play; the order number shows in
    // the low bits, 3 giving ...971 here and 1 giving ...969 below, and 33284 is 32768 + 512 + 4.
    EXPECT_EQ((qvtest::Calls{"SetAttributes(11,-1,100,-101)", "ChannelStop(11)", "ChannelStop(11)",
                             "SetPosition(11,18446744071562067971)", "SetFlags(11,33284)", "ChannelPlay(11,0)"}),
              qvtest::TakeCalls());
    m.FadeIn(2, -1, 0.1, false);
    EXPECT_EQ((qvtest::Calls{"ChannelStop(11)", "SetAttributes(11,-1,100,-101)", "ChannelPlay(11,1)"}),
              qvtest::TakeCalls());
    m.FadeIn(2, 1, 0.1, true);
    EXPECT_EQ((qvtest::Calls{"ChannelStop(11)", "SetAttributes(11,-1,100,-101)", "ChannelStop(11)",
                             "SetPosition(11,18446744071562067969)", "SetFlags(11,512)", "ChannelPlay(11,0)"}),
              qvtest::TakeCalls());
    m.SetSongAmplify(2, 0.5);
    // An amplify of 0.5 is sent as attribute 0 with value 50.
    EXPECT_EQ((qvtest::Calls{"MusicSetAttribute(11,0,50)"}), qvtest::TakeCalls());

    gActive[10] = 1;
    gActive[11] = 3;
    // Only state 1 counts as playing, so channel 11 at state 3 does not.
    EXPECT_TRUE(m.IsPlaying(1));
    EXPECT_FALSE(m.IsPlaying(2));
    m.PauseAllSongs();
    // PauseAllSongs pauses only channel 10, in state 1, and ResumeAllSongs resumes only channel
    // 11, in state 3, while the single-song calls below act whatever the state.
    EXPECT_EQ((qvtest::Calls{"ChannelPause(10)"}), qvtest::TakeCalls());
    m.ResumeAllSongs();
    EXPECT_EQ((qvtest::Calls{"ChannelPlay(11,0)"}), qvtest::TakeCalls());
    m.PauseSong(2);
    m.ResumeSong(2);
    EXPECT_EQ((qvtest::Calls{"ChannelPause(11)", "ChannelPlay(11,0)"}), qvtest::TakeCalls());

    // Unknown ids do nothing.
    m.PlayMusic(9, 0, false);
    m.FadeIn(9, 0, 0.1, false);
    m.StopMusic(9);
    m.SetSongVolume(9, 1);
    m.FreeSong(9);
    EXPECT_FALSE(m.IsPlaying(9));
    // No call reaches the player for an id that was never loaded.
    EXPECT_TRUE(qvtest::TakeCalls().empty());
}

TEST(BassMusicInterface, FadesStepByStep)
{
    FakeBass fake;
    BassMusicInterface m(nullptr);
    gNextHandle = 10;
    m.LoadMusic(1, "a.ogg");
    // Fade in at 0.25 from 0 with a ceiling of 0.5: 0.25, 0.5 (still fading), 0.5 (done).
    m.SetSongVolumeLimit(1, 0.5);
    qvtest::TakeCalls();
    m.FadeInPlaying(1, 0.25);
    for (int i = 0; i < 3; ++i)
        m.UpdateFades();
    EXPECT_EQ(
        (qvtest::Calls{"SetAttributes(10,-1,25,-101)", "SetAttributes(10,-1,50,-101)", "SetAttributes(10,-1,50,-101)"}),
        qvtest::TakeCalls());
    // fadeStep is cleared only by the third update, which sends the capped 50 a second time, so
    // the fourth update sends nothing.
    EXPECT_EQ(0.0, m.FindSong(1)->fadeStep);
    m.UpdateFades();
    EXPECT_TRUE(qvtest::TakeCalls().empty());

    // Fade out at 0.25 from 1 with stop: 0 at the fourth step, stopped at the fifth.
    m.SetSongVolumeLimit(1, 1.0);
    m.SetSongVolume(1, 1.0);
    qvtest::TakeCalls();
    m.FadeOut(1, true, 0.25);
    for (int i = 0; i < 4; ++i)
        m.UpdateFades();
    EXPECT_EQ((qvtest::Calls{"SetAttributes(10,-1,75,-101)", "SetAttributes(10,-1,50,-101)",
                             "SetAttributes(10,-1,25,-101)", "SetAttributes(10,-1,0,-101)"}),
              qvtest::TakeCalls());
    m.UpdateFades();
    // The update after volume reaches 0 stops the channel and sets volume 0 again.
    EXPECT_EQ((qvtest::Calls{"ChannelStop(10)", "SetAttributes(10,-1,0,-101)"}), qvtest::TakeCalls());

    // At volume 0 a single fade-out sets no step; fading out all songs does.
    m.FadeOut(1, true, 0.1);
    EXPECT_EQ(0.0, m.FindSong(1)->fadeStep);
    m.FadeOutAllSongs(false, 0.1);
    // FadeOutAllSongs sets the negative step even at volume 0, and with false passed stopWhenFaded
    // ends false.
    EXPECT_EQ(-0.1, m.FindSong(1)->fadeStep);
    EXPECT_FALSE(m.FindSong(1)->stopWhenFaded);

    // Volumes beyond 0..1 stay in the fade state but reach the player clamped.
    m.SetSongVolume(1, 1.5);
    EXPECT_EQ((qvtest::Calls{"SetAttributes(10,-1,100,-101)"}), qvtest::TakeCalls());
    EXPECT_EQ(1.5, m.FindSong(1)->volume);
    m.StopAllMusic();
    // StopAllMusic resets the stored volume to 0.
    EXPECT_EQ(0.0, m.FindSong(1)->volume);
}

TEST(BassMusicInterface, BuiltInPlayerStreamsAWavThroughTheMixer)
{
    qvtest::TempDir dir;
    std::vector<int16_t> ramp;
    for (int i = 0; i < 64; ++i)
        ramp.push_back(int16_t(i * 100));
    dir.Write("song.wav", qvtest::MakeWav(1, 44100, 16, qvtest::Samples16(ramp)));
    dir.Write("tune.mod", qvtest::MakeMod());
    BASS_INSTANCE* bass = BASS_INSTANCE::Acquire();
    auto realInit = bass->BASS_Init2;
    // With Init2 reporting success and no device opened, nothing drains the mixer on its own, so
    // the test pulls samples itself.
    bass->BASS_Init2 = [](int, DWORD, DWORD, void*, void*) { return 1; }; // no device: the test pulls
    {
        BassMusicInterface m(nullptr);
        m.SetVolume(1.0);
        ASSERT_TRUE(m.LoadMusic(1, dir.File("song.wav")));
        ASSERT_TRUE(m.LoadMusic(2, dir.File("tune.mod")));
        m.PlayMusic(1, 0, true);
        EXPECT_TRUE(m.IsPlaying(1));
        std::vector<int16_t> out(2 * 16);
        plat::AudioOutput::Mixer().Pull(out.data(), 16);
        // The WAV is mono with sample i equal to i * 100 and the buffer holds two values per
        // frame, so out[30] is the first value of frame 15: 1500.
        EXPECT_EQ(1500, out[30]);
        m.PauseSong(1);
        EXPECT_FALSE(m.IsPlaying(1));
        // The paused state shows through the player's own state query while IsPlaying reports
        // false.
        EXPECT_EQ(plat::bass::kActivePaused, plat::bass::BASS_ChannelIsActive(m.FindSong(1)->stream));
        m.ResumeSong(1);
        plat::AudioOutput::Mixer().Pull(out.data(), 1);
        // After the resume the next frame is 16, value 1600, so pausing kept the position.
        EXPECT_EQ(1600, out[0]);
        plat::AudioOutput::Mixer().Pull(out.data(), 16);
        m.PlayMusic(1, 200, true); // byte 200 = frame 100, past the end: nothing left
        plat::AudioOutput::Mixer().Pull(out.data(), 1);
        // One pull is enough for a song placed at frame 100 of a 64-frame file to stop.
        EXPECT_FALSE(m.IsPlaying(1));
        m.PlayMusic(2, 1, false);
        EXPECT_TRUE(m.IsPlaying(2));
        m.StopMusic(2);
        EXPECT_FALSE(m.IsPlaying(2));
        m.FreeAllSongs();
    }
    // Init2 is restored and the instance released only after the interface above is destroyed.
    bass->BASS_Init2 = realInit;
    BASS_INSTANCE::Release();
}
