/*
 * Checks how the sound-effect manager turns volume, pitch and pan into buffer settings, hands out
 * and reclaims a fixed set of channels, and finds and counts loaded sounds. Most tests build a
 * Fixture whose manager plays into a private mixer. The test then decides when audio advances by
 * pulling frames, and reads the result as interleaved stereo samples. Buffer settings are read
 * back by casting a channel to DSoundInstance and querying its buffer. One test runs without a
 * device, showing that every call still succeeds silently.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/TempDir.h"
#include "engine/sound/DSoundInstance.h"
#include "engine/sound/DSoundManager.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/SoundDevice.h"
#include "platform/music/SoundFixtures.h"

using namespace Kivo;

namespace {

// A manager over a private mixer that the test pulls itself, with one sound of 8 frames
// (22050 Hz mono, value 8000) in id 0 and one of 441 frames in id 1.
struct Fixture {
    // Declared before the manager so it is built first and destroyed last, since the manager's
    // device plays into it.
    plat::AudioMixer mixer;
    qvtest::TempDir dir;
    DSoundManager manager{std::make_unique<plat::SoundDevice>(mixer), false};

    Fixture()
    {
        // Both sounds hold a constant 8000, so a nonzero output sample shows that a sound is still
        // playing.
        dir.Write("short.wav", qvtest::MakeWav(1, 22050, 16, qvtest::Samples16(std::vector<int16_t>(8, 8000))));
        dir.Write("long.wav", qvtest::MakeWav(1, 44100, 16, qvtest::Samples16(std::vector<int16_t>(441, 8000))));
        EXPECT_TRUE(manager.LoadSoundFile(0, dir.File("short")));
        EXPECT_TRUE(manager.LoadSoundFile(1, dir.File("long")));
    }
    std::vector<int16_t> Pull(int frames)
    {
        // Two samples per frame, left then right, as the pan test's out[0] and out[1] show.
        std::vector<int16_t> out(size_t(frames) * 2);
        mixer.Pull(out.data(), frames);
        return out;
    }
    int32_t Volume(SoundInstance* c)
    {
        int32_t v = 0;
        // Returns the buffer's attenuation, not the 0..1 volume the channel was given.
        static_cast<DSoundInstance*>(c)->GetBuffer()->GetVolume(&v);
        return v;
    }
};

} // namespace

TEST(DSoundManager, VolumeBecomesAttenuation)
{
    struct Case {
        double volume;
        int32_t attenuation;
    } cases[] = {{1.0, 0},       {0.5, -605},   {0.0, -10000}, {0.25, -1138},
                 {0.04, -10000}, {0.05, -1956}, {2.0, 0},      {-1.0, -10000}};
    // Inputs outside 0..1 are clamped: 2.0 gives 0 like 1.0, and -1.0 gives the floor of -10000.
    // The table also shows 0.04 already reaching that floor while 0.05 gives -1956.
    for (const Case& c : cases)
        EXPECT_EQ(c.attenuation, DSoundManager::VolumeToAttenuation(c.volume)) << c.volume;
}

TEST(DSoundManager, ChannelVolumeIsTheProductOfItsVolumesClampedToOne)
{
    Fixture f;
    ASSERT_TRUE(f.manager.SetDefaultVolume(1, 0.5));
    SoundInstance* c = f.manager.OpenChannel(1);
    ASSERT_TRUE(c);
    // The default volume of 0.5 alone gives the same -605 as VolumeToAttenuation(0.5).
    EXPECT_EQ(-605, f.Volume(c));
    f.manager.SetEffectsVolume(0.5);
    EXPECT_EQ(DSoundManager::VolumeToAttenuation(0.25), f.Volume(c));
    c->SetVolume(4.0); // 4 x 0.5 x 0.5 = 1
    EXPECT_EQ(0, f.Volume(c));
    c->SetVolume(8.0); // 2, clamped to 1 rather than refused by the buffer
    EXPECT_EQ(0, f.Volume(c));
    // The channel keeps the requested 8.0; only the value handed to the buffer is clamped.
    EXPECT_DOUBLE_EQ(8.0, c->GetVolume());
}

TEST(DSoundManager, PitchShiftsBySemitonesWithinTheFrequencyRange)
{
    Fixture f;
    SoundInstance* c = f.manager.OpenChannel(0);
    ASSERT_TRUE(c);
    plat::SoundBuffer* b = static_cast<DSoundInstance*>(c)->GetBuffer();
    struct Case {
        double steps;
        uint32_t hz;
    } cases[] = {{12, 44100}, {-12, 11024}, {-100, 100}, {100, 100000}, {1, 23361}, {0, 22050}};
    // Each shift is relative to the sound's own 22050 Hz, not to the previous case: +12 doubles it
    // to 44100, +1 gives 22050 x 2^(1/12) ≈ 23361, and ±100 are clamped to 100 and 100000.
    for (const Case& k : cases) {
        c->ShiftPitch(k.steps);
        uint32_t hz = 0;
        b->GetFrequency(&hz);
        EXPECT_EQ(k.hz, hz) << k.steps;
    }
    // Octave up: the 8 frames last 4 output frames.
    c->ShiftPitch(24);
    c->Play(false, false);
    auto out = f.Pull(4);
    // At four times the rate the 8 frames end within the 4 pulled, so frame 3's left sample is
    // still 8000 and the channel has stopped.
    EXPECT_EQ(8000, out[6]);
    EXPECT_FALSE(c->IsPlaying());
}

TEST(DSoundManager, PanAddsTheBasePanAndStaysInRange)
{
    Fixture f;
    ASSERT_TRUE(f.manager.SetDefaultPan(1, 6000));
    SoundInstance* c = f.manager.OpenChannel(1);
    ASSERT_TRUE(c);
    plat::SoundBuffer* b = static_cast<DSoundInstance*>(c)->GetBuffer();
    int32_t pan = 0;
    b->GetPan(&pan);
    // The base pan applies even with no channel pan set.
    EXPECT_EQ(6000, pan);
    c->SetPan(-2000);
    b->GetPan(&pan);
    EXPECT_EQ(4000, pan);
    c->SetPan(6000);
    b->GetPan(&pan);
    // 6000 + 6000 = 12000 is clamped to 10000, fully right, so the left sample below is 0 and the
    // right one 8000.
    EXPECT_EQ(10000, pan);
    c->Play(false, false);
    auto out = f.Pull(1);
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(8000, out[1]);
}

TEST(DSoundManager, RefusesIdsOutsideTheRangeIncludingNegativeOnes)
{
    Fixture f;
    // Each call refuses ids of 256 and above, and every negative id.
    for (int id : {256, -1, -256, 1000}) {
        EXPECT_FALSE(f.manager.SetDefaultVolume(id, 1.0)) << id;
        EXPECT_FALSE(f.manager.SetDefaultPan(id, 0)) << id;
        EXPECT_EQ(nullptr, f.manager.OpenChannel(id)) << id;
        EXPECT_FALSE(f.manager.LoadSoundFile(id, f.dir.File("short"))) << id;
    }
    EXPECT_EQ(nullptr, f.manager.OpenChannel(7)); // in range but empty
}

TEST(DSoundManager, ChannelsRunOutAndFinishedOnesAreReused)
{
    Fixture f;
    std::vector<SoundInstance*> channels;
    // Looping with auto-release keeps every slot busy, so nothing is left to hand out.
    for (int i = 0; i < DSoundManager::kMaxChannels; ++i) {
        SoundInstance* c = f.manager.OpenChannel(1);
        ASSERT_TRUE(c) << i;
        ASSERT_TRUE(c->Play(true, true));
        channels.push_back(c);
    }
    EXPECT_EQ(nullptr, f.manager.OpenChannel(1));

    // A channel played once with auto-release is reclaimed once it has finished.
    channels[5]->Play(false, true);
    // Pulling as many frames as the sound holds lets the one-shot finish, as the next check
    // confirms.
    f.Pull(441);
    EXPECT_FALSE(channels[5]->IsPlaying());
    SoundInstance* again = f.manager.OpenChannel(0);
    ASSERT_TRUE(again);
    // The freed slot 5 is the one handed out again.
    EXPECT_EQ(again, f.manager.GetChannel(5));

    // Without auto-release a finished channel stays until discarded.
    channels[6]->Play(false, false);
    f.Pull(441);
    // Slot 6 has finished but is still held, and every other slot still loops.
    EXPECT_EQ(nullptr, f.manager.OpenChannel(0));
    channels[6]->Discard();
    ASSERT_TRUE(f.manager.OpenChannel(0));
    EXPECT_NE(nullptr, f.manager.GetChannel(6));

    // Stopping all keeps auto-release, so stopped looping channels are reclaimed next.
    f.manager.StopAllChannels();
    EXPECT_TRUE(f.manager.GetChannel(0)->GetAutoRelease());
    // This open succeeds because the stopped channels count as finished and still have
    // auto-release.
    EXPECT_TRUE(f.manager.OpenChannel(1));
    f.manager.DeleteAllChannels();
    EXPECT_EQ(nullptr, f.manager.GetChannel(0));
}

TEST(DSoundManager, FailedDuplicationGivesNoChannel)
{
    Fixture f;
    // Capping voices at the current count makes the buffer duplication for a new channel fail.
    f.mixer.SetMaxVoices(f.mixer.VoiceCount());
    EXPECT_EQ(nullptr, f.manager.OpenChannel(0));
    // The failed open must leave no half-made channel in any slot.
    for (int i = 0; i < DSoundManager::kMaxChannels; ++i)
        EXPECT_EQ(nullptr, f.manager.GetChannel(i));
    f.mixer.SetMaxVoices(1024);
    EXPECT_TRUE(f.manager.OpenChannel(0));
}

TEST(DSoundManager, PlayStopAndDiscardFollowTheBuffer)
{
    Fixture f;
    SoundInstance* c = f.manager.OpenChannel(1);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->IsPlaying());
    EXPECT_FALSE(c->IsDiscarded());
    ASSERT_TRUE(c->Play(false, false));
    EXPECT_TRUE(c->IsPlaying());
    f.Pull(100);
    c->Stop();
    EXPECT_FALSE(c->IsPlaying());
    ASSERT_TRUE(c->Play(false, true)); // restarts from the beginning
    auto out = f.Pull(441);
    // A restart from the beginning plays the 441-frame sound right up to frame 440.
    EXPECT_EQ(8000, out[2 * 440]);
    // Played once with auto-release, the channel is discarded when it finishes.
    EXPECT_TRUE(c->IsDiscarded());
}

TEST(DSoundManager, SearchesByFileNameAndCountsLoadedIds)
{
    Fixture f;
    EXPECT_EQ(2u, f.manager.GetLoadedSoundCount());
    // The free id is the lowest unused one.
    EXPECT_EQ(2, f.manager.FindFreeSoundId());
    EXPECT_EQ(0, f.manager.FindSoundByFileName(f.dir.File("short")));
    EXPECT_EQ(1, f.manager.FindSoundByFileName(f.dir.File("long")));
    f.dir.Write("third.wav", qvtest::MakeWav(1, 8000, 8, "abcd"));
    // An unknown file name is loaded on the fly into id 255, and a second search finds it there
    // instead of loading it again.
    EXPECT_EQ(255, f.manager.FindSoundByFileName(f.dir.File("third")));
    EXPECT_EQ(255, f.manager.FindSoundByFileName(f.dir.File("third")));
    // A file that does not exist gives -1 and loads nothing.
    EXPECT_EQ(-1, f.manager.FindSoundByFileName(f.dir.File("missing")));
    EXPECT_EQ(3u, f.manager.GetLoadedSoundCount());
    // Id 255 being taken leaves the lowest free id unchanged.
    EXPECT_EQ(2, f.manager.FindFreeSoundId());
    f.manager.UnloadSound(0);
    EXPECT_EQ(0, f.manager.FindFreeSoundId());
    f.manager.UnloadAllSounds();
    EXPECT_EQ(0u, f.manager.GetLoadedSoundCount());
}

TEST(DSoundManager, WithoutADeviceEverythingIsSilentAndSucceeds)
{
    DSoundManager m(nullptr, false);
    EXPECT_FALSE(m.HasDevice());
    // Loading succeeds even though no such file exists.
    EXPECT_TRUE(m.LoadSoundFile(3, "sounds\\nothing"));
    EXPECT_EQ(0, m.FindFreeSoundId());
    SoundInstance* c = m.OpenChannel(3);
    ASSERT_TRUE(c);
    // Play reports false and nothing plays, yet the pitch and pan calls below are accepted.
    EXPECT_FALSE(c->Play(false, true));
    EXPECT_FALSE(c->IsPlaying());
    c->ShiftPitch(3);
    c->SetPan(100);
    // The id range check still applies without a device.
    EXPECT_EQ(nullptr, m.OpenChannel(256));
}

TEST(DSoundManager, SystemWaveVolumeIsTheMixersMasterVolume)
{
    Fixture f;
    f.manager.SetSystemWaveVolume(0.5);
    // Half volume becomes a mixer master volume of 32767.
    EXPECT_EQ(32767, f.mixer.MasterVolume());
    EXPECT_NEAR(0.5, f.manager.GetSystemWaveVolume(), 1e-4);
    f.manager.SetSystemWaveVolume(3.0);
    // Values above 1 are clamped.
    EXPECT_DOUBLE_EQ(1.0, f.manager.GetSystemWaveVolume());
}
