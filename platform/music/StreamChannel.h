/*
 * Wraps one song for playback: a shared MixerVoice registered with the mixer, and a shared
 * MusicStream that the voice reads from. Copying is deleted because the destructor removes the
 * voice from the mixer, and two copies would each try to remove it.
 */
#pragma once
// One decoded song playing on the process mixer: play, pause, stop, loop, volume, position.
#include <memory>

#include "platform/audio/AudioMixer.h"
#include "platform/music/MusicStream.h"

namespace plat {

class StreamChannel {
public:
    StreamChannel(AudioMixer& mixer, std::unique_ptr<PcmDecoder> decoder, bool isModule);
    ~StreamChannel();
    StreamChannel(const StreamChannel&) = delete;
    StreamChannel& operator=(const StreamChannel&) = delete;

    bool Registered() const { return mRegistered; }
    bool IsModule() const { return mIsModule; }
    void Play(bool restart);
    void Pause();
    void Stop();
    bool IsPlaying();
    bool IsPaused();
    void SetLooping(bool loop);
    void SetGain(double linear);
    void SeekFrame(uint64_t frame);
    void SetOrder(int order);          // modules only
    void SetAmplify(int32_t millibel); // modules only
    uint64_t PositionFrames();
    int SourceChannels();

private:
    AudioMixer& mMixer;
    // Shared with the mixer once AddVoice accepts it. The voice's stream member points at mStream.
    std::shared_ptr<MixerVoice> mVoice;
    std::shared_ptr<MusicStream> mStream;
    bool mIsModule;
    // Tells a pause apart from a stop, since both clear the voice's playing flag.
    bool mPaused = false;
    bool mRegistered = false;
};

} // namespace plat
