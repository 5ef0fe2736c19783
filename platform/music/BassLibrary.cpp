/*
 * Emulates the BASS music library's entry points over built-in stream channels kept in one
 * process-wide map from numbered handles to channels. Loading a stream or module wraps its decoder
 * in a StreamChannel on the audio mixer and hands out a new handle; later calls look the handle up
 * and act on its StreamChannel, returning 0 or -1 for an unknown one. Each channel's gain is its
 * own volume times the global music or stream volume, and it is reapplied whenever either changes.
 * BASS_Init must succeed before anything can be heard, and BASS_Free drops every channel.
 */
#include "platform/music/BassLibrary.h"

#include <map>
#include <memory>
#include <string>

#include "platform/audio/AudioOutput.h"
#include "platform/music/StreamChannel.h"

namespace plat::bass {

namespace {

// One loaded stream or module; module chooses which global volume applies and which free function
// accepts the handle.
struct Channel {
    std::unique_ptr<StreamChannel> stream;
    bool module = false;
    DWORD flags = 0;
    int volume = 100; // 0..100
};

// next is the handle the next load gets; 0 is never handed out because 0 reports failure.
struct State {
    std::map<DWORD, Channel> channels;
    DWORD next = 1;
    bool initialised = false;
    int musicVolume = 100, streamVolume = 100; // global volumes 0..100
};

// Never destroyed: the application's parts stop their channels from their destructors, which
// may run from exit handlers after the statics made later are gone (the X connection lost).
State& S()
{
    static State* s = new State();
    return *s;
}

Channel* Find(DWORD handle)
{
    auto it = S().channels.find(handle);
    return it == S().channels.end() ? nullptr : &it->second;
}

// The gain is the product of two fractions; a channel volume of 50 under a global volume of 80
// gives 0.5 × 0.8 = 0.4.
void ApplyGain(Channel& c)
{
    int global = c.module ? S().musicVolume : S().streamVolume;
    c.stream->SetGain(c.volume / 100.0 * global / 100.0);
}

// Returns 0 when the decoder is null or the mixer did not register the stream, so a failed open
// needs no check by the caller.
DWORD Add(std::unique_ptr<PcmDecoder> decoder, bool module, DWORD flags)
{
    if (!decoder)
        return 0;
    Channel c;
    c.stream = std::make_unique<StreamChannel>(AudioOutput::Mixer(), std::move(decoder), module);
    if (!c.stream->Registered())
        return 0;
    c.module = module;
    c.flags = flags;
    c.stream->SetLooping((flags & kSampleLoop) != 0);
    // The counter skips 0 when it wraps, keeping 0 free to mean failure.
    DWORD h = S().next++;
    if (S().next == 0)
        S().next = 1;
    auto& slot = S().channels[h] = std::move(c);
    ApplyGain(slot);
    return h;
}

} // namespace

BOOL BASS_Init(int, DWORD, DWORD, void*, void*)
{
    // A second BASS_Init while initialised fails instead of acquiring the output twice.
    if (S().initialised)
        return 0;
    S().initialised = AudioOutput::Acquire();
    return S().initialised;
}

BOOL BASS_Free()
{
    // The channels are destroyed before the audio output is released.
    S().channels.clear();
    if (S().initialised)
        AudioOutput::Release();
    S().initialised = false;
    return 1;
}

BOOL BASS_Start()
{
    return 1;
}
BOOL BASS_Stop()
{
    // Every channel is paused; BASS_Start resumes none of them.
    for (auto& [h, c] : S().channels)
        c.stream->Pause();
    return 1;
}

BOOL BASS_SetConfig(DWORD option, DWORD value)
{
    if (option == kConfigGlobalMusicVolume || option == kConfigGlobalStreamVolume) {
        // Values above 100 are refused rather than clamped; the buffer option is accepted and
        // ignored, and any other option fails.
        if (value > 100)
            return 0;
        (option == kConfigGlobalMusicVolume ? S().musicVolume : S().streamVolume) = int(value);
        for (auto& [h, c] : S().channels)
            ApplyGain(c);
        return 1;
    }
    return option == kConfigBuffer;
}

DWORD BASS_GetConfig(DWORD option)
{
    if (option == kConfigGlobalMusicVolume)
        return DWORD(S().musicVolume);
    if (option == kConfigGlobalStreamVolume)
        return DWORD(S().streamVolume);
    return DWORD(-1);
}

// Negative values leave that volume as it is and values above 100 are clamped; the sample volume
// is ignored.
BOOL BASS_SetGlobalVolumes(int music, int, int streams)
{
    if (music >= 0)
        BASS_SetConfig(kConfigGlobalMusicVolume, DWORD(music > 100 ? 100 : music));
    if (streams >= 0)
        BASS_SetConfig(kConfigGlobalStreamVolume, DWORD(streams > 100 ? 100 : streams));
    return 1;
}

DWORD BASS_StreamCreateFile(BOOL mem, const void* file, QWORD, QWORD, DWORD flags)
{
    // Loading from memory is refused; only a named file can be opened.
    if (mem || !file)
        return 0;
    std::string name = static_cast<const char*>(file);
    std::unique_ptr<PcmDecoder> d = OpenDecoderByName(name);
    // A file the name-based opener turns into a module decoder is refused, so modules can only
    // come through BASS_MusicLoad.
    if (dynamic_cast<ModuleDecoder*>(d.get()))
        return 0; // streams are sampled sound only
    return Add(std::move(d), false, flags);
}

DWORD BASS_MusicLoad(BOOL mem, const void* file, QWORD, DWORD, DWORD flags, DWORD)
{
    if (mem || !file)
        return 0;
    std::unique_ptr<DiskSource> src = DiskSource::Open(static_cast<const char*>(file));
    if (!src)
        return 0;
    return Add(ModuleDecoder::Open(*src), true, flags);
}

BOOL BASS_StreamFree(DWORD stream)
{
    Channel* c = Find(stream);
    // A module handle is refused here, as a stream handle is by BASS_MusicFree.
    if (!c || c->module)
        return 0;
    S().channels.erase(stream);
    return 1;
}

BOOL BASS_MusicFree(DWORD music)
{
    Channel* c = Find(music);
    if (!c || !c->module)
        return 0;
    S().channels.erase(music);
    return 1;
}

BOOL BASS_ChannelStop(DWORD channel)
{
    Channel* c = Find(channel);
    if (!c)
        return 0;
    c->stream->Stop();
    return 1;
}

BOOL BASS_ChannelPlay(DWORD channel, BOOL restart)
{
    Channel* c = Find(channel);
    if (!c)
        return 0;
    c->stream->Play(restart != 0);
    return 1;
}

BOOL BASS_ChannelPause(DWORD channel)
{
    Channel* c = Find(channel);
    // Pausing fails unless the channel is currently playing.
    if (!c || !c->stream->IsPlaying())
        return 0;
    c->stream->Pause();
    return 1;
}

BOOL BASS_ChannelSetAttributes(DWORD channel, int, int volume, int)
{
    Channel* c = Find(channel);
    if (!c)
        return 0;
    if (volume != -1) {
        // Out-of-range volumes are clamped to 0..100; frequency and pan are ignored.
        c->volume = volume < 0 ? 0 : volume > 100 ? 100 : volume;
        ApplyGain(*c);
    }
    return 1;
}

BOOL BASS_ChannelGetAttributes(DWORD channel, DWORD* freq, DWORD* volume, int* pan)
{
    Channel* c = Find(channel);
    if (!c)
        return 0;
    // Frequency and pan are fixed at 44100 and 0, since neither can be set.
    if (freq)
        *freq = 44100;
    if (volume)
        *volume = DWORD(c->volume);
    if (pan)
        *pan = 0;
    return 1;
}

BOOL BASS_ChannelSetPosition(DWORD channel, QWORD pos)
{
    Channel* c = Find(channel);
    if (!c)
        return 0;
    if (c->module) {
        // Without the flag bit a module position is refused; the order is taken from the low 16
        // bits.
        if (!(pos & 0x80000000u))
            return 0;
        c->stream->SetOrder(int(pos & 0xFFFF));
        return 1;
    }
    // A byte offset becomes a source frame at 2 bytes per sample per channel: byte 17640 of a
    // stereo stream is frame 17640 / 4 = 4410.
    c->stream->SeekFrame(pos / (2 * QWORD(c->stream->SourceChannels())));
    return 1;
}

QWORD BASS_ChannelGetPosition(DWORD channel)
{
    Channel* c = Find(channel);
    if (!c)
        return QWORD(-1);
    // The reverse of BASS_ChannelSetPosition: frame 4410 of a stereo stream reports byte 17640.
    return c->stream->PositionFrames() * 2 * QWORD(c->stream->SourceChannels());
}

DWORD BASS_ChannelIsActive(DWORD channel)
{
    Channel* c = Find(channel);
    // An unknown handle reports stopped; stalled is never returned.
    if (!c)
        return kActiveStopped;
    if (c->stream->IsPlaying())
        return kActivePlaying;
    return c->stream->IsPaused() ? kActivePaused : kActiveStopped;
}

DWORD BASS_ChannelSetFlags(DWORD channel, DWORD flags)
{
    Channel* c = Find(channel);
    if (!c)
        return DWORD(-1);
    c->flags = flags;
    c->stream->SetLooping((flags & kSampleLoop) != 0);
    return flags;
}

BOOL BASS_MusicSetAttribute(DWORD music, DWORD attribute, DWORD value)
{
    Channel* c = Find(music);
    if (!c || !c->module || attribute != 0 || value > 100)
        return 0;
    // 50 leaves the module as authored; each step away is a small gain change.
    c->stream->SetAmplify(int32_t(value) * 24 - 1200);
    return 1;
}

} // namespace plat::bass
