#pragma once
// The one software mixer behind every sound of the program: short sounds held in memory and
// endless streams (music) are mixed into 44100 Hz signed 16-bit stereo. The audio device's
// callback calls Pull; tests call it directly. All voice state is guarded by the mixer's mutex.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

constexpr int kMixRate = 44100;

// A source of 44100 Hz stereo frames (decoded music). Called with the mixer's lock held.
class PcmStream {
public:
    virtual ~PcmStream() = default;
    // Writes up to frames stereo frames; returns how many (fewer only at the end).
    virtual int Render(int16_t* stereo, int frames) = 0;
};

// Sample data shared between a buffer and its duplicates.
struct PcmData {
    std::vector<uint8_t> bytes;
    int channels = 1; // 1 or 2
    int bits = 16;    // 8 (unsigned) or 16 (signed)
    uint32_t Frames() const
    {
        uint32_t align = uint32_t(channels * bits / 8);
        return align ? uint32_t(bytes.size() / align) : 0;
    }
};

// One playing thing. Fields are read by the mixing thread: change them only while holding the
// mixer's lock (AudioMixer::Lock()).
struct MixerVoice {
    std::shared_ptr<PcmData> data;     // memory sound, or
    std::shared_ptr<PcmStream> stream; // stream at the mixing rate
    uint32_t frequency = kMixRate;     // playback rate of data, Hz
    int32_t volume = 0;                // hundredths of a dB, -10000..0
    int32_t pan = 0;                   // -10000 (left) .. 10000 (right)
    bool playing = false;
    bool looping = false;
    uint64_t position = 0;  // frames of data, 32.32 fixed point
    uint32_t loopStart = 0; // frames; the loop region is [loopStart, loopEnd)
    uint32_t loopEnd = 0;   // 0: the end of the data
};

class AudioMixer {
public:
    AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mMutex); }

    // Adds a voice to the mix; false when the mixer already holds its maximum of voices.
    bool AddVoice(const std::shared_ptr<MixerVoice>& voice);
    void RemoveVoice(const MixerVoice* voice);
    size_t VoiceCount();
    void SetMaxVoices(size_t count);

    // Master volume of everything, 0..65535 (the system wave volume).
    void SetMasterVolume(uint16_t value);
    uint16_t MasterVolume();

    // Mixes frames stereo frames into out (interleaved left, right).
    void Pull(int16_t* out, int frames);

    // Linear gain 0..32768 of a voice's channels for its volume and pan (hundredths of a dB).
    static void ChannelGains(int32_t volume, int32_t pan, int32_t* left, int32_t* right);
    // Linear gain (1 = unchanged) as hundredths of a dB, -10000 for silence.
    static int32_t LinearToHundredthsDb(double gain);

private:
    void MixVoice(MixerVoice& v, int32_t* acc, int frames);
    void MixStream(MixerVoice& v, int32_t* acc, int frames);

    std::mutex mMutex;
    std::vector<std::shared_ptr<MixerVoice>> mVoices;
    std::vector<int32_t> mAcc;
    std::vector<int16_t> mStreamBuf;
    size_t mMaxVoices = 1024;
    uint16_t mMaster = 65535;
};

} // namespace plat
