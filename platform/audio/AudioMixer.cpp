/*
 * Mixes every playing voice into a 32-bit stereo accumulator one chunk at a time, then applies the
 * master volume and clamps to 16-bit output. Memory sounds are resampled by linear interpolation
 * from a 32.32 fixed-point position. Streams are added straight from their Render output. Volume
 * and pan, in hundredths of a dB, become Q15 gains, with 32768 as unity. A finished voice has
 * playing cleared but stays in the list until RemoveVoice. Pull holds the mutex throughout, so
 * voice changes wait for a whole pull.
 */
#include "platform/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

// The accumulator and the stream buffer each hold this many stereo frames, so Pull splits larger
// requests into pieces of this size.
constexpr int kChunk = 1024;

// The formula is 10^(dB/20) with dB = hundredths/100. For example, -600 (-6 dB) gives 32768 ×
// 10^-0.3 ≈ 16423.
int32_t GainOf(int32_t hundredthsDb)
{
    if (hundredthsDb <= -10000)
        return 0;
    if (hundredthsDb >= 0)
        return 32768;
    return int32_t(std::lround(32768.0 * std::pow(10.0, hundredthsDb / 2000.0)));
}

// index counts samples, not frames. 8-bit data is unsigned and centred on 128, and it is scaled by
// 256 to 16-bit range. 16-bit data is read little-endian on any host.
template <int Bits> inline int32_t SampleAt(const uint8_t* p, uint32_t index)
{
    if constexpr (Bits == 8) {
        return (int32_t(p[index]) - 128) * 256;
    } else {
        const uint8_t* q = p + size_t(index) * 2;
        return int16_t(uint16_t(q[0] | (q[1] << 8)));
    }
}

// Linear interpolation between frame idx and the frame that follows it in play order.
template <int Bits, int Channels> bool MixData(MixerVoice& v, int32_t* acc, int frames, int32_t gl, int32_t gr)
{
    const PcmData& d = *v.data;
    const uint8_t* p = d.bytes.data();
    uint32_t total = d.Frames();
    // A loopEnd of 0, or one past the data, means the end of the data. A loopStart not below end
    // falls back to 0.
    uint32_t end = v.loopEnd && v.loopEnd < total ? v.loopEnd : total;
    uint32_t loopStart = v.loopStart < end ? v.loopStart : 0;
    if (end == 0)
        return false;
    // The step is frequency/44100 in 32.32 form. For example, 22050 Hz gives 0x80000000, half a
    // source frame per output frame.
    uint64_t step = (uint64_t(v.frequency) << 32) / kMixRate;
    uint64_t pos = v.position;
    for (int i = 0; i < frames; ++i) {
        uint32_t idx = uint32_t(pos >> 32);
        if (idx >= end) {
            if (!v.looping) {
                v.position = uint64_t(end) << 32;
                return false;
            }
            // span cannot be zero, because loopStart is kept below end and end is above 0.
            uint64_t span = uint64_t(end - loopStart) << 32;
            while ((pos >> 32) >= end)
                pos -= span;
            idx = uint32_t(pos >> 32);
        }
        // The last frame interpolates toward loopStart when looping; otherwise it interpolates
        // toward itself and holds its value.
        uint32_t next = idx + 1 < end ? idx + 1 : (v.looping ? loopStart : idx);
        // The top 16 bits of the fractional position are the interpolation weight.
        int32_t frac = int32_t((pos >> 16) & 0xFFFF);
        int32_t l0 = SampleAt<Bits>(p, idx * Channels), l1 = SampleAt<Bits>(p, next * Channels);
        int32_t l = l0 + int32_t((int64_t(l1 - l0) * frac) >> 16);
        int32_t r = l;
        if constexpr (Channels == 2) {
            int32_t r0 = SampleAt<Bits>(p, idx * 2 + 1), r1 = SampleAt<Bits>(p, next * 2 + 1);
            r = r0 + int32_t((int64_t(r1 - r0) * frac) >> 16);
        }
        acc[2 * i] += (l * gl) >> 15;
        acc[2 * i + 1] += (r * gr) >> 15;
        pos += step;
        // A one-shot sound reports its end as soon as its last frame has been mixed.
        if (!v.looping && (pos >> 32) >= end) {
            v.position = uint64_t(end) << 32;
            return false;
        }
    }
    v.position = pos;
    return true;
}

} // namespace

AudioMixer::AudioMixer() : mAcc(kChunk * 2), mStreamBuf(kChunk * 2) { }

void AudioMixer::ChannelGains(int32_t volume, int32_t pan, int32_t* left, int32_t* right)
{
    // Panning only attenuates the far side, as the buffer interface the engine was made for does.
    *left = GainOf(volume - std::max<int32_t>(pan, 0));
    *right = GainOf(volume + std::min<int32_t>(pan, 0));
}

// For example, 0.5 gives 2000·log10(0.5) ≈ -602. Gains above 1 clamp to 0, and zero, negative or
// NaN gains give -10000.
int32_t AudioMixer::LinearToHundredthsDb(double gain)
{
    if (!(gain > 0))
        return -10000;
    double db = 2000.0 * std::log10(gain);
    return int32_t(std::clamp(std::lround(db), -10000L, 0L));
}

bool AudioMixer::AddVoice(const std::shared_ptr<MixerVoice>& voice)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mVoices.size() >= mMaxVoices)
        return false;
    mVoices.push_back(voice);
    return true;
}

void AudioMixer::RemoveVoice(const MixerVoice* voice)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The match is by pointer, and every entry for that voice is removed.
    mVoices.erase(std::remove_if(mVoices.begin(), mVoices.end(),
                                 [voice](const std::shared_ptr<MixerVoice>& v) { return v.get() == voice; }),
                  mVoices.end());
}

size_t AudioMixer::VoiceCount()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mVoices.size();
}

void AudioMixer::SetMaxVoices(size_t count)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mMaxVoices = count;
}

void AudioMixer::SetMasterVolume(uint16_t value)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mMaster = value;
}

uint16_t AudioMixer::MasterVolume()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mMaster;
}

void AudioMixer::MixVoice(MixerVoice& v, int32_t* acc, int frames)
{
    int32_t gl, gr;
    ChannelGains(v.volume, v.pan, &gl, &gr);
    const PcmData& d = *v.data;
    bool going;
    if (d.bits == 8)
        going = d.channels == 2 ? MixData<8, 2>(v, acc, frames, gl, gr) : MixData<8, 1>(v, acc, frames, gl, gr);
    else
        going = d.channels == 2 ? MixData<16, 2>(v, acc, frames, gl, gr) : MixData<16, 1>(v, acc, frames, gl, gr);
    if (!going)
        v.playing = false;
}

void AudioMixer::MixStream(MixerVoice& v, int32_t* acc, int frames)
{
    int32_t gl, gr;
    ChannelGains(v.volume, v.pan, &gl, &gr);
    // frames never exceeds kChunk here, so Render fits in mStreamBuf. A short render ends the
    // stream voice.
    int got = v.stream->Render(mStreamBuf.data(), frames);
    for (int i = 0; i < got; ++i) {
        acc[2 * i] += (int32_t(mStreamBuf[2 * i]) * gl) >> 15;
        acc[2 * i + 1] += (int32_t(mStreamBuf[2 * i + 1]) * gr) >> 15;
    }
    if (got < frames)
        v.playing = false;
}

void AudioMixer::Pull(int16_t* out, int frames)
{
    std::lock_guard<std::mutex> lock(mMutex);
    int32_t* acc = mAcc.data();
    while (frames > 0) {
        int n = std::min(frames, kChunk);
        std::fill(acc, acc + 2 * n, 0);
        for (auto& voice : mVoices) {
            MixerVoice& v = *voice;
            if (!v.playing)
                continue;
            if (v.stream)
                MixStream(v, acc, n);
            else if (v.data)
                MixVoice(v, acc, n);
            else
                v.playing = false;
        }
        int64_t master = mMaster;
        for (int i = 0; i < 2 * n; ++i) {
            // At 65535 the sum passes through exactly; otherwise it scales in proportion, e.g.
            // 32767 is about half.
            int64_t s = master == 65535 ? acc[i] : int64_t(acc[i]) * master / 65535;
            // Several voices can sum beyond 16 bits, hence the clamp.
            out[i] = int16_t(std::clamp<int64_t>(s, -32768, 32767));
        }
        out += 2 * n;
        frames -= n;
    }
}

} // namespace plat
