#pragma once
// A sound-buffer interface in the manner of the one the engine was written for: buffers with a
// PCM format, duplicates that share the data, lock/unlock, frequency, volume in hundredths of a
// dB, pan, play/loop/stop/status, and the same numeric result codes. Backed by an AudioMixer.
#include <cstdint>
#include <memory>

#include "platform/audio/AudioMixer.h"

namespace plat {

using SoundResult = int32_t;

constexpr SoundResult kDsOk = 0;
constexpr SoundResult kDsErrAllocated = int32_t(0x8878000A);
constexpr SoundResult kDsErrControlUnavail = int32_t(0x8878001E);
constexpr SoundResult kDsErrInvalidParam = int32_t(0x80070057);
constexpr SoundResult kDsErrInvalidCall = int32_t(0x88780032);
constexpr SoundResult kDsErrBadFormat = int32_t(0x88780064);
constexpr SoundResult kDsErrNoDriver = int32_t(0x88780078);
constexpr SoundResult kDsErrOutOfMemory = int32_t(0x8007000E);
constexpr SoundResult kDsErrUninitialized = int32_t(0x887800AA);

inline bool SoundFailed(SoundResult r)
{
    return r < 0;
}

// Buffer description flags.
enum : uint32_t {
    kDsbPrimaryBuffer = 0x1,
    kDsbStatic = 0x2,
    kDsbLocSoftware = 0x8,
    kDsbCtrlFrequency = 0x20,
    kDsbCtrlPan = 0x40,
    kDsbCtrlVolume = 0x80,
    kDsbGlobalFocus = 0x8000,
};
enum : uint32_t { kDsbPlayLooping = 0x1 };
enum : uint32_t { kDsbStatusPlaying = 0x1, kDsbStatusLooping = 0x4 };
enum : uint32_t { kDsbLockEntireBuffer = 0x2 };
enum : uint32_t { kDsSclNormal = 1, kDsSclPriority = 2 };

constexpr int32_t kDsVolumeMin = -10000, kDsVolumeMax = 0;
constexpr int32_t kDsPanLeft = -10000, kDsPanRight = 10000;
constexpr uint32_t kDsFrequencyMin = 100, kDsFrequencyMax = 100000, kDsFrequencyOriginal = 0;

struct WaveFormat {
    uint16_t formatTag = 1; // PCM
    uint16_t channels = 2;
    uint32_t samplesPerSec = 44100;
    uint32_t avgBytesPerSec = 176400;
    uint16_t blockAlign = 4;
    uint16_t bitsPerSample = 16;
};

struct BufferDesc {
    uint32_t size = 20;
    uint32_t flags = 0;
    uint32_t bufferBytes = 0;
    const WaveFormat* format = nullptr;
};

class SoundBuffer {
public:
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    SoundResult Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2, uint32_t* bytes2,
                     uint32_t flags);
    SoundResult Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2);
    SoundResult Play(uint32_t flags);
    SoundResult Stop();
    SoundResult SetCurrentPosition(uint32_t byteOffset);
    SoundResult GetCurrentPosition(uint32_t* byteOffset);
    SoundResult GetStatus(uint32_t* status);
    SoundResult SetVolume(int32_t hundredthsDb);
    SoundResult GetVolume(int32_t* hundredthsDb);
    SoundResult SetPan(int32_t pan);
    SoundResult GetPan(int32_t* pan);
    SoundResult SetFrequency(uint32_t hz);
    SoundResult GetFrequency(uint32_t* hz);
    SoundResult GetFormat(WaveFormat* format);
    SoundResult SetFormat(const WaveFormat& format); // primary buffer only

private:
    friend class SoundDevice;
    SoundBuffer(AudioMixer& mixer, bool primary);

    AudioMixer& mMixer;
    bool mPrimary;
    uint32_t mFlags = 0;
    WaveFormat mFormat;
    std::shared_ptr<MixerVoice> mVoice; // null for the primary buffer
};

class SoundDevice {
public:
    // Opens the process's audio device (the mixer of AudioOutput); kDsErrNoDriver without one.
    static SoundResult Create(std::unique_ptr<SoundDevice>* device);
    // A device over a mixer the caller owns and pulls (tests, benchmarks).
    explicit SoundDevice(AudioMixer& mixer);
    ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    SoundResult SetCooperativeLevel(void* window, uint32_t level);
    SoundResult CreateSoundBuffer(const BufferDesc& desc, std::unique_ptr<SoundBuffer>* buffer);
    SoundResult DuplicateSoundBuffer(const SoundBuffer& source, std::unique_ptr<SoundBuffer>* duplicate);
    AudioMixer& Mixer() { return mMixer; }

private:
    AudioMixer& mMixer;
    bool mOwnsOutput = false;
};

} // namespace plat
