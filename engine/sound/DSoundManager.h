#pragma once
// The sound-effect manager over the sound-buffer device: one buffer per sound id, channels that
// duplicate it, and the loading of sound files through the decoded-sound cache.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/sound/SoundManager.h"

namespace plat {
class AudioMixer;
class SoundBuffer;
class SoundDevice;
} // namespace plat

namespace Kivo {

class DSoundInstance;
struct FMOD_INSTANCE;

class DSoundManager : public SoundManager {
public:
    static constexpr int kMaxSounds = 256;
    static constexpr int kMaxChannels = 32;
    // The key new cache files are scrambled with.
    static constexpr uint8_t kCacheKey = 0xA7;

    // A null window, or no audio device, leaves sound effects off without failing.
    DSoundManager(plat::Window* window, bool musicThroughFMod);
    // Over a device the caller made (tests and benchmarks pull its mixer themselves).
    DSoundManager(std::unique_ptr<plat::SoundDevice> device, bool musicThroughFMod);
    ~DSoundManager() override;
    DSoundManager(const DSoundManager&) = delete;
    DSoundManager& operator=(const DSoundManager&) = delete;

    bool HasDevice() override;
    int FindSoundByFileName(const std::string& fileName) override;
    bool LoadSoundFile(int soundId, const std::string& fileName) override;
    void UnloadSound(int soundId) override;
    void SetEffectsVolume(double volume) override;
    bool SetDefaultVolume(int soundId, double volume) override;
    bool SetDefaultPan(int soundId, int32_t pan) override;
    SoundInstance* OpenChannel(int soundId) override;
    void UnloadAllSounds() override;
    void DeleteAllChannels() override;
    double GetSystemWaveVolume() override;
    void SetSystemWaveVolume(double volume) override;
    void ReservedHook() override;
    void AttachToWindow(plat::Window* window, bool windowed) override;
    void StopAllChannels() override;
    int FindFreeSoundId() override;
    uint32_t GetLoadedSoundCount() override;

    // Wave and cache files are never larger.
    static constexpr uint64_t kMaxWaveFileBytes = 128u << 20;
    // Readers and writers of one sound file into an id; false on any failure. Wave files are
    // read whole and parsed from memory.
    bool ReadCachedWave(int soundId, const std::string& fileName);
    bool DecodeMp3(int soundId, const std::string& fileName);
    bool DecodeOgg(int soundId, const std::string& fileName);
    bool ReadAuFile(int soundId, const std::string& fileName);
    bool WriteCachedWave(int soundId, const std::string& cacheFileName, const std::string& sourceFileName);
    // Last-write time of a file on disk as a Windows FILETIME; 0 and false when it is not on disk.
    static bool GetSourceFileTime(const std::string& fileName, uint64_t* fileTime);
    // The cache file of a sound name, empty when the name gets none (absolute, or no
    // per-user folder).
    static std::string CacheFileName(const std::string& name);
    // The whole file: one in the per-user folder through plat::ReadPrivateFile, any other
    // through the archive layer; false when missing, unreadable or over kMaxWaveFileBytes.
    static bool ReadWaveBytes(const std::string& fileName, std::string& bytes);
    // False when a relative name has a ".." part (it would lead out of the folder it is put in).
    static bool StaysInFolder(const std::string& relativeName);

    // Volume 0..1 as an attenuation in hundredths of a dB.
    static int32_t VolumeToAttenuation(double volume);

    double GetEffectsVolume() const { return mEffectsVolume; }
    plat::SoundBuffer* GetSoundBuffer(int soundId) const;
    uint32_t GetDataSize(int soundId) const;
    DSoundInstance* GetChannel(int index) const { return mChannels[index]; }
    plat::SoundDevice* GetDevice() const { return mDirectSound.get(); }
    plat::AudioMixer& Mixer() const;

private:
    void Init(plat::Window* window);
    bool CreateBuffer(int soundId, int channels, uint32_t rate, int bits, uint32_t bytes);

    std::unique_ptr<plat::SoundBuffer> mSoundBuffers[kMaxSounds];
    std::string mFileNames[kMaxSounds];
    std::unique_ptr<plat::SoundBuffer> mPrimaryBuffer;
    uint32_t mDataSizes[kMaxSounds] = {};
    double mBaseVolumes[kMaxSounds];
    int32_t mBasePans[kMaxSounds] = {};
    DSoundInstance* mChannels[kMaxChannels] = {};
    double mEffectsVolume = 1.0;
    uint32_t mLastReleaseCheck = 0;
    std::unique_ptr<plat::SoundDevice> mDirectSound;
    bool mUsingFMod;
    FMOD_INSTANCE* mFMod = nullptr;
};

} // namespace Kivo
