/*
 * Emulates the FMOD sample and module entry points. A sample is a heap object holding its PCM
 * bytes behind a shared pointer; playing it on one of the 64 channels creates a MixerVoice that
 * shares those bytes and is added to the process mixer, so freeing the sample does not cut a sound
 * off. The channel table is guarded by its own mutex, and each change to a voice the mixer may be
 * reading is made under the mixer's lock too. Modules are heap objects each owning a StreamChannel
 * that streams the module decoder into the mixer.
 */
#include "platform/music/FmodLibrary.h"

#include <array>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/audio/AudioOutput.h"
#include "platform/music/StreamChannel.h"

namespace plat::fmod {

struct FSOUND_SAMPLE {
    std::shared_ptr<PcmData> data;
    unsigned mode = k16Bits | kStereo | kLoopOff;
    int frequency = 44100;
    // loopEnd is kept inclusive here and turned exclusive when a voice is made.
    uint32_t loopStart = 0, loopEnd = 0; // frames, end inclusive as set; 0/0 = whole sample
};

struct FMUSIC_MODULE {
    std::unique_ptr<StreamChannel> channel;
};

namespace {

// Upper limit on a sample's length in frames, for both decoded and allocated samples: 16 × 2^20.
constexpr size_t kMaxSampleFrames = size_t(16) << 20;

struct State {
    std::mutex mutex; // channel table; samples load on other threads without touching it
    // Slot n is channel n; an empty pointer means the channel is free.
    std::array<std::shared_ptr<MixerVoice>, kMaxChannels> voices;
    bool initialised = false;
};

// Never destroyed: the application's parts stop their channels from their destructors, which
// may run from exit handlers after the statics made later are gone (the X connection lost).
State& S()
{
    static State* s = new State();
    return *s;
}

// Null for an out-of-range channel or a free one, so callers need only one check.
MixerVoice* Voice(int channel)
{
    if (channel < 0 || channel >= kMaxChannels)
        return nullptr;
    return S().voices[size_t(channel)].get();
}

} // namespace

signed char FSOUND_SetBufferSize(int ms)
{
    // Accepts 25..2000 ms and stores nothing.
    return ms >= 25 && ms <= 2000;
}
signed char FSOUND_SetHWND(void*)
{
    return 1;
}

signed char FSOUND_Init(int, int, unsigned)
{
    if (S().initialised)
        return 0;
    S().initialised = AudioOutput::Acquire();
    return S().initialised;
}

void FSOUND_Close()
{
    // Stops every channel so no voice stays in the mixer after the output is released.
    for (int c = 0; c < kMaxChannels; ++c)
        FSOUND_StopSound(c);
    if (S().initialised)
        AudioOutput::Release();
    S().initialised = false;
}

FSOUND_SAMPLE* FSOUND_Sample_Load(int, const char* name, unsigned, int, int)
{
    if (!name)
        return nullptr;
    std::unique_ptr<PcmDecoder> d = OpenDecoderByName(name);
    // Module files are refused; only sampled sound can be decoded whole.
    if (!d || dynamic_cast<ModuleDecoder*>(d.get()))
        return nullptr;
    DecodedSound sound;
    if (!DecodeWhole(*d, &sound, kMaxSampleFrames))
        return nullptr;
    auto* s = new FSOUND_SAMPLE;
    s->data = std::make_shared<PcmData>();
    s->data->channels = sound.channels;
    s->data->bits = 16;
    // The decoded samples become 16-bit little-endian bytes: -2 is 0xFFFE and is stored as FE then
    // FF.
    s->data->bytes.resize(sound.samples.size() * 2);
    for (size_t i = 0; i < sound.samples.size(); ++i) {
        uint16_t v = uint16_t(sound.samples[i]);
        s->data->bytes[2 * i] = uint8_t(v);
        s->data->bytes[2 * i + 1] = uint8_t(v >> 8);
    }
    s->mode = k16Bits | (sound.channels == 1 ? kMono : kStereo) | kLoopOff;
    s->frequency = sound.rate;
    return s;
}

FSOUND_SAMPLE* FSOUND_Sample_Alloc(int, int length, unsigned mode, int frequency, int, int, int)
{
    // The length is in frames and the frequency must lie within 100..100000 Hz.
    if (length <= 0 || size_t(length) > kMaxSampleFrames || frequency < 100 || frequency > 100000)
        return nullptr;
    auto* s = new FSOUND_SAMPLE;
    s->data = std::make_shared<PcmData>();
    // Without the mono flag the sample is stereo, and without the 8-bit flag it is 16-bit.
    s->data->channels = (mode & kMono) ? 1 : 2;
    s->data->bits = (mode & k8Bits) ? 8 : 16;
    // Filled with silence: 0x80 is the centre of unsigned 8-bit data and 0 that of signed 16-bit.
    // 1000 stereo 16-bit frames take 1000 × 2 × 2 = 4000 bytes.
    s->data->bytes.assign(size_t(length) * s->data->channels * s->data->bits / 8, s->data->bits == 8 ? 0x80 : 0);
    s->mode = mode;
    s->frequency = frequency;
    return s;
}

void FSOUND_Sample_Free(FSOUND_SAMPLE* sample)
{
    delete sample;
} // playing channels keep the data

signed char FSOUND_Sample_Lock(FSOUND_SAMPLE* s, int offset, int length, void** ptr1, void** ptr2, unsigned* len1,
                               unsigned* len2)
{
    if (!s || !ptr1 || !len1 || offset < 0 || length < 0)
        return 0;
    size_t size = s->data->bytes.size();
    // Comparing length with size - offset keeps a large offset plus length from wrapping; offset
    // equal to size with length 0 is allowed.
    if (size_t(offset) > size || size_t(length) > size - size_t(offset))
        return 0;
    *ptr1 = s->data->bytes.data() + offset;
    *len1 = unsigned(length);
    // The data is one contiguous block, so a second region is never returned.
    if (ptr2)
        *ptr2 = nullptr;
    if (len2)
        *len2 = 0;
    return 1;
}

// Writes through the locked pointer go straight into the data, so unlocking has nothing to do.
signed char FSOUND_Sample_Unlock(FSOUND_SAMPLE* s, void*, void*, unsigned, unsigned)
{
    return s != nullptr;
}

signed char FSOUND_Sample_SetLoopPoints(FSOUND_SAMPLE* s, int loopStart, int loopEnd)
{
    // The end point is inclusive and must be a frame of the sample; a 100-frame sample accepts at
    // most 99.
    if (!s || loopStart < 0 || loopEnd < loopStart || uint32_t(loopEnd) >= s->data->Frames())
        return 0;
    s->loopStart = uint32_t(loopStart);
    s->loopEnd = uint32_t(loopEnd);
    return 1;
}

unsigned FSOUND_Sample_GetLength(FSOUND_SAMPLE* s)
{
    return s ? s->data->Frames() : 0;
}

signed char FSOUND_Sample_GetDefaults(FSOUND_SAMPLE* s, int* frequency, int* volume, int* pan, int* priority)
{
    if (!s)
        return 0;
    if (frequency)
        *frequency = s->frequency;
    // Volume 255 and pan 128 are fixed defaults; nothing stores them per sample.
    if (volume)
        *volume = 255;
    if (pan)
        *pan = 128;
    if (priority)
        *priority = 0;
    return 1;
}

unsigned FSOUND_Sample_GetMode(FSOUND_SAMPLE* s)
{
    return s ? s->mode : 0;
}

int FSOUND_PlaySound(int channel, FSOUND_SAMPLE* s)
{
    if (!s)
        return -1;
    std::lock_guard<std::mutex> guard(S().mutex);
    if (channel == kFree) {
        // Searches down from the top, so the highest-numbered free channel is taken.
        for (int c = kMaxChannels - 1; c >= 0 && channel == kFree; --c)
            if (!S().voices[size_t(c)])
                channel = c;
        if (channel == kFree)
            return -1;
    }
    if (channel < 0 || channel >= kMaxChannels)
        return -1;
    AudioMixer& mixer = AudioOutput::Mixer();
    auto& slot = S().voices[size_t(channel)];
    // A voice already on the channel is taken out of the mixer first, so replacing a sound never
    // leaves two playing.
    if (slot)
        mixer.RemoveVoice(slot.get());
    auto v = std::make_shared<MixerVoice>();
    v->data = s->data;
    v->frequency = uint32_t(s->frequency);
    v->looping = (s->mode & kLoopNormal) != 0;
    v->loopStart = s->loopStart;
    // An inclusive end of 99 becomes an exclusive 100; 0 stays 0, meaning the whole sample.
    v->loopEnd = s->loopEnd ? s->loopEnd + 1 : 0;
    v->playing = true;
    // The slot is emptied before AddVoice, so when the mixer refuses the voice the channel is left
    // free.
    slot.reset();
    if (!mixer.AddVoice(v))
        return -1;
    slot = v;
    return channel;
}

signed char FSOUND_StopSound(int channel)
{
    std::lock_guard<std::mutex> guard(S().mutex);
    if (!Voice(channel))
        return 0;
    AudioOutput::Mixer().RemoveVoice(Voice(channel));
    S().voices[size_t(channel)].reset();
    return 1;
}

signed char FSOUND_SetVolume(int channel, int volume)
{
    std::lock_guard<std::mutex> guard(S().mutex);
    MixerVoice* v = Voice(channel);
    if (!v)
        return 0;
    int clamped = volume < 0 ? 0 : volume > 100 ? 100 : volume;
    auto lock = AudioOutput::Mixer().Lock();
    // The 0..100 level is taken as a linear fraction and stored in hundredths of a decibel.
    v->volume = AudioMixer::LinearToHundredthsDb(clamped / 100.0);
    return 1;
}

signed char FSOUND_SetPaused(int channel, signed char paused)
{
    std::lock_guard<std::mutex> guard(S().mutex);
    MixerVoice* v = Voice(channel);
    if (!v)
        return 0;
    auto lock = AudioOutput::Mixer().Lock();
    // A sample that has ended stays ended.
    if (paused)
        v->playing = false;
    else if ((v->position >> 32) < v->data->Frames() || v->looping)
        v->playing = true;
    return 1;
}

signed char FSOUND_SetLoopMode(int channel, unsigned mode)
{
    std::lock_guard<std::mutex> guard(S().mutex);
    MixerVoice* v = Voice(channel);
    if (!v)
        return 0;
    auto lock = AudioOutput::Mixer().Lock();
    v->looping = (mode & kLoopNormal) != 0;
    return 1;
}

signed char FSOUND_IsPlaying(int channel)
{
    std::lock_guard<std::mutex> guard(S().mutex);
    MixerVoice* v = Voice(channel);
    if (!v)
        return 0;
    auto lock = AudioOutput::Mixer().Lock();
    return v->playing;
}

FMUSIC_MODULE* FMUSIC_LoadSong(const char* name)
{
    if (!name)
        return nullptr;
    std::unique_ptr<DiskSource> src = DiskSource::Open(name);
    if (!src)
        return nullptr;
    std::unique_ptr<ModuleDecoder> d = ModuleDecoder::Open(*src);
    if (!d)
        return nullptr;
    auto* m = new FMUSIC_MODULE;
    // The StreamChannel takes the decoder; the disk source is not kept by this function.
    m->channel = std::make_unique<StreamChannel>(AudioOutput::Mixer(), std::move(d), true);
    if (!m->channel->Registered()) {
        delete m;
        return nullptr;
    }
    // A loaded song loops until FMUSIC_SetLooping says otherwise.
    m->channel->SetLooping(true);
    return m;
}

signed char FMUSIC_FreeSong(FMUSIC_MODULE* m)
{
    // Deleting null does nothing, and the result only tells whether a module was passed.
    delete m;
    return m != nullptr;
}

signed char FMUSIC_PlaySong(FMUSIC_MODULE* m)
{
    if (!m)
        return 0;
    m->channel->Play(true);
    return 1;
}

signed char FMUSIC_StopSong(FMUSIC_MODULE* m)
{
    if (!m)
        return 0;
    m->channel->Stop();
    return 1;
}

signed char FMUSIC_SetLooping(FMUSIC_MODULE* m, signed char looping)
{
    if (!m)
        return 0;
    // Only exactly kLoopNormal loops; any other value plays once.
    m->channel->SetLooping(looping == kLoopNormal);
    return 1;
}

signed char FMUSIC_SetOrder(FMUSIC_MODULE* m, int order)
{
    if (!m || order < 0)
        return 0;
    m->channel->SetOrder(order);
    return 1;
}

signed char FMUSIC_SetPaused(FMUSIC_MODULE* m, signed char paused)
{
    if (!m)
        return 0;
    // Resuming only a paused song keeps an unpause from restarting a stopped one.
    if (paused)
        m->channel->Pause();
    else if (m->channel->IsPaused())
        m->channel->Play(false);
    return 1;
}

signed char FMUSIC_SetMasterVolume(FMUSIC_MODULE* m, int volume)
{
    if (!m)
        return 0;
    int clamped = volume < 0 ? 0 : volume > 100 ? 100 : volume;
    // The 0..100 level becomes a linear gain of 0.0..1.0.
    m->channel->SetGain(clamped / 100.0);
    return 1;
}

signed char FMUSIC_IsPlaying(FMUSIC_MODULE* m)
{
    return m && m->channel->IsPlaying();
}

} // namespace plat::fmod
