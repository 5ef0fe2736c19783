/*
 * Checks the software mixer that sound buffers play into. Each test builds buffers through a
 * SoundDevice bound to one AudioMixer, fills them through Lock and Unlock, starts them, and reads
 * interleaved stereo 16-bit frames back with Pull. The expected samples follow exactly from the
 * volume, pan, frequency and format set on each buffer. The last tests check the device's result
 * codes for refused controls, shared duplicates and wrapping locks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/audio/AudioMixer.h"
#include "platform/audio/SoundDevice.h"

using namespace plat;

namespace {

// Builds a static buffer that takes frequency, pan and volume control, and copies the samples into
// it through one lock of the whole buffer.
std::unique_ptr<SoundBuffer> MakeBuffer(SoundDevice& dev, int channels, int bits, uint32_t rate,
                                        const std::vector<int16_t>& samples)
{
    WaveFormat f;
    f.channels = uint16_t(channels);
    f.bitsPerSample = uint16_t(bits);
    f.samplesPerSec = rate;
    // The bytes per frame, for example 2 channels of 16 bits give 4.
    f.blockAlign = uint16_t(channels * bits / 8);
    f.avgBytesPerSec = f.blockAlign * rate;
    BufferDesc d;
    d.flags = kDsbCtrlFrequency | kDsbCtrlPan | kDsbCtrlVolume | kDsbStatic;
    // Each sample takes bits/8 bytes, so 8 samples of 16 bits make a 16-byte buffer.
    d.bufferBytes = uint32_t(samples.size() * bits / 8);
    d.format = &f;
    std::unique_ptr<SoundBuffer> b;
    EXPECT_EQ(kDsOk, dev.CreateSoundBuffer(d, &b));
    void* p;
    uint32_t n;
    EXPECT_EQ(kDsOk, b->Lock(0, 0, &p, &n, nullptr, nullptr, kDsbLockEntireBuffer));
    for (size_t i = 0; i < samples.size(); ++i) {
        if (bits == 16) {
            std::memcpy(static_cast<uint8_t*>(p) + 2 * i, &samples[i], 2);
        } else {
            // Only the low byte of each value is stored, so 8-bit samples are given as raw
            // unsigned bytes such as 0xC0.
            static_cast<uint8_t*>(p)[i] = uint8_t(samples[i]);
        }
    }
    EXPECT_EQ(kDsOk, b->Unlock(p, n, nullptr, 0));
    return b;
}

std::vector<int16_t> Pull(AudioMixer& m, int frames)
{
    // Each output frame is a left and a right sample, so frames*2 values.
    std::vector<int16_t> out(size_t(frames) * 2);
    m.Pull(out.data(), frames);
    return out;
}

} // namespace

TEST(AudioMixer, SumsVoicesExactlyAndClampsAtFullScale)
{
    AudioMixer mixer;
    SoundDevice dev(mixer);
    auto a = MakeBuffer(dev, 1, 16, 44100, std::vector<int16_t>(64, 1000));
    auto b = MakeBuffer(dev, 2, 16, 44100, std::vector<int16_t>{2000, -3000, 2000, -3000});
    ASSERT_EQ(kDsOk, a->Play(0));
    ASSERT_EQ(kDsOk, b->Play(kDsbPlayLooping));
    auto out = Pull(mixer, 8);
    for (int i = 0; i < 8; ++i) {
        // The mono 1000 goes to both sides and adds to the looping stereo 2000 and -3000.
        EXPECT_EQ(3000, out[2 * i]);
        EXPECT_EQ(-2000, out[2 * i + 1]);
    }
    auto loud = MakeBuffer(dev, 1, 16, 44100, std::vector<int16_t>(8, 30000));
    loud->Play(kDsbPlayLooping);
    out = Pull(mixer, 1);
    // The left side sums to 1000+2000+30000=33000 and is held at 32767, while the right side stays
    // in range at 1000-3000+30000.
    EXPECT_EQ(32767, out[0]);
    EXPECT_EQ(28000, out[1]);
}

TEST(AudioMixer, EightBitDataIsUnsigned)
{
    AudioMixer mixer;
    SoundDevice dev(mixer);
    auto b = MakeBuffer(dev, 1, 8, 44100, {0xC0, 0x40, 0x80, 0x00});
    b->Play(0);
    auto out = Pull(mixer, 4);
    // An 8-bit sample is centered on 0x80: (0xC0-128)*256=16384, and 0x00 gives -32768.
    EXPECT_EQ(16384, out[0]);
    EXPECT_EQ(-16384, out[2]);
    EXPECT_EQ(0, out[4]);
    EXPECT_EQ(-32768, out[6]);
}

TEST(AudioMixer, VolumeAndPanAttenuateInHundredthsOfADecibel)
{
    struct Case {
        int32_t volume, pan;
        int16_t left, right;
    } cases[] = {
        {0, 0, 10000, 10000},   {-2000, 0, 1000, 1000}, {-10000, 0, 0, 0},         {0, -2000, 10000, 1000},
        {0, 2000, 1000, 10000}, {0, 10000, 0, 10000},   {-2000, -2000, 1000, 100}, {0, -10000, 10000, 0},
    };
    for (const Case& c : cases) {
        AudioMixer mixer;
        SoundDevice dev(mixer);
        auto b = MakeBuffer(dev, 1, 16, 44100, std::vector<int16_t>(4, 10000));
        ASSERT_EQ(kDsOk, b->SetVolume(c.volume));
        ASSERT_EQ(kDsOk, b->SetPan(c.pan));
        b->Play(0);
        auto out = Pull(mixer, 1);
        EXPECT_NEAR(c.left, out[0], 1) << c.volume << " " << c.pan;
        EXPECT_NEAR(c.right, out[1], 1) << c.volume << " " << c.pan;
    }
}

TEST(AudioMixer, ResamplesLinearlyAtTheBufferFrequency)
{
    AudioMixer mixer;
    SoundDevice dev(mixer);
    std::vector<int16_t> ramp;
    for (int i = 0; i < 16; ++i)
        ramp.push_back(int16_t(i * 1000));
    auto b = MakeBuffer(dev, 1, 16, 22050, ramp);
    b->Play(0);
    // A 22050 Hz buffer advances half a frame per output frame, so every second output falls
    // midway between two samples, for example 500 between 0 and 1000.
    auto out = Pull(mixer, 6);
    int16_t expected[] = {0, 500, 1000, 1500, 2000, 2500};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], out[2 * i]);
    // Twice the rate skips every other frame.
    ASSERT_EQ(kDsOk, b->SetFrequency(88200));
    // After six half-steps the position is frame 3. At 88200 Hz it moves two frames per output
    // frame, so the outputs are frames 3 and 5.
    out = Pull(mixer, 2);
    EXPECT_EQ(3000, out[0]);
    EXPECT_EQ(5000, out[2]);
}

TEST(AudioMixer, OneShotEndsAndLoopWraps)
{
    AudioMixer mixer;
    SoundDevice dev(mixer);
    auto once = MakeBuffer(dev, 1, 16, 44100, {100, 200, 300});
    once->Play(0);
    auto out = Pull(mixer, 5);
    // Three frames play on both sides, then silence follows for the rest of the pull.
    EXPECT_EQ((std::vector<int16_t>{100, 100, 200, 200, 300, 300, 0, 0, 0, 0}), out);
    uint32_t status = 99;
    once->GetStatus(&status);
    EXPECT_EQ(0u, status);
    // Playing again after the end starts from the beginning.
    once->Play(kDsbPlayLooping);
    once->GetStatus(&status);
    EXPECT_EQ(kDsbStatusPlaying | kDsbStatusLooping, status);
    out = Pull(mixer, 5);
    int16_t left[] = {100, 200, 300, 100, 200};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(left[i], out[2 * i]);
    once->Stop();
    once->GetStatus(&status);
    EXPECT_EQ(0u, status);
}

TEST(AudioMixer, MasterVolumeScalesTheMix)
{
    AudioMixer mixer;
    SoundDevice dev(mixer);
    auto b = MakeBuffer(dev, 1, 16, 44100, std::vector<int16_t>(4, 20000));
    b->Play(0);
    mixer.SetMasterVolume(32767);
    EXPECT_EQ(32767, mixer.MasterVolume());
    auto out = Pull(mixer, 1);
    EXPECT_EQ(9999, out[0]); // 20000 * 32767 / 65535, truncated
}

TEST(SoundDevice, RefusesOutOfRangeControlsWithTheirResultCodes)
{
    AudioMixer mixer;
    SoundDevice dev(mixer);
    auto b = MakeBuffer(dev, 2, 16, 22050, std::vector<int16_t>(8, 0));
    // Only 100 to 100000 Hz are accepted, both bounds included.
    EXPECT_EQ(kDsErrInvalidParam, b->SetFrequency(99));
    EXPECT_EQ(kDsOk, b->SetFrequency(100));
    EXPECT_EQ(kDsOk, b->SetFrequency(100000));
    EXPECT_EQ(kDsErrInvalidParam, b->SetFrequency(100001));
    EXPECT_EQ(kDsOk, b->SetFrequency(kDsFrequencyOriginal));
    uint32_t hz = 0;
    b->GetFrequency(&hz);
    // The original rate restores the format's own 22050.
    EXPECT_EQ(22050u, hz);
    EXPECT_EQ(kDsErrInvalidParam, b->SetVolume(1));
    EXPECT_EQ(kDsErrInvalidParam, b->SetVolume(-10001));
    EXPECT_EQ(kDsErrInvalidParam, b->SetPan(10001));
    // The position 33 lies past the 16-byte buffer.
    EXPECT_EQ(kDsErrInvalidParam, b->SetCurrentPosition(33));

    BufferDesc primaryDesc;
    primaryDesc.flags = kDsbPrimaryBuffer;
    std::unique_ptr<SoundBuffer> primary;
    ASSERT_EQ(kDsOk, dev.CreateSoundBuffer(primaryDesc, &primary));
    EXPECT_EQ(kDsOk, primary->SetFormat(WaveFormat()));
    std::unique_ptr<SoundBuffer> dup;
    // A primary buffer cannot be duplicated, and the output pointer stays empty on refusal.
    EXPECT_EQ(kDsErrInvalidCall, dev.DuplicateSoundBuffer(*primary, &dup));
    EXPECT_FALSE(dup);

    WaveFormat bad;
    bad.formatTag = 2;
    BufferDesc d;
    d.bufferBytes = 64;
    d.format = &bad;
    std::unique_ptr<SoundBuffer> nb;
    EXPECT_EQ(kDsErrBadFormat, dev.CreateSoundBuffer(d, &nb));
    d.format = nullptr;
    d.size = 36;
    EXPECT_EQ(kDsErrInvalidParam, dev.CreateSoundBuffer(d, &nb));
}

TEST(SoundDevice, DuplicatesShareDataAndFailWhenVoicesRunOut)
{
    AudioMixer mixer;
    SoundDevice dev(mixer);
    auto b = MakeBuffer(dev, 1, 16, 44100, std::vector<int16_t>(4, 0));
    std::unique_ptr<SoundBuffer> dup;
    ASSERT_EQ(kDsOk, dev.DuplicateSoundBuffer(*b, &dup));
    void* p;
    uint32_t n;
    // The write goes through the original buffer, and the duplicate then plays those bytes.
    ASSERT_EQ(kDsOk, b->Lock(0, 8, &p, &n, nullptr, nullptr, 0));
    int16_t v = 1234;
    std::memcpy(p, &v, 2);
    b->Unlock(p, n, nullptr, 0);
    dup->Play(0);
    EXPECT_EQ(1234, Pull(mixer, 1)[0]);

    // Capping the voices at their current count makes the next duplicate fail.
    mixer.SetMaxVoices(mixer.VoiceCount());
    std::unique_ptr<SoundBuffer> none;
    EXPECT_EQ(kDsErrAllocated, dev.DuplicateSoundBuffer(*b, &none));
    EXPECT_FALSE(none);
    dup.reset(); // a released buffer frees its voice
    EXPECT_EQ(kDsOk, dev.DuplicateSoundBuffer(*b, &none));
}

TEST(SoundDevice, LockWrapsPastTheEnd)
{
    AudioMixer mixer;
    SoundDevice dev(mixer);
    auto b = MakeBuffer(dev, 1, 16, 44100, std::vector<int16_t>(8, 0));
    void *p1, *p2;
    uint32_t n1, n2;
    // Of 8 bytes from offset 12 in a 16-byte buffer, 4 fit before the end and 4 wrap to the start.
    // The second pointer is therefore the buffer start, p1 minus 12.
    ASSERT_EQ(kDsOk, b->Lock(12, 8, &p1, &n1, &p2, &n2, 0));
    EXPECT_EQ(4u, n1);
    EXPECT_EQ(4u, n2);
    EXPECT_EQ(static_cast<uint8_t*>(p1) - 12, static_cast<uint8_t*>(p2));
    // 17 bytes are more than the whole buffer.
    EXPECT_EQ(kDsErrInvalidParam, b->Lock(0, 17, &p1, &n1, &p2, &n2, 0));
}
