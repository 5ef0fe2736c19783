/*
 * Controls one decoded song that plays as a voice on the AudioMixer. Every method takes the
 * mixer's lock before touching the voice or the stream, so its changes never interleave with other
 * holders of that lock. Play, Pause and Stop flip the voice's playing flag. Seeking, looping and
 * the module-only controls go to the MusicStream and its decoder.
 */
#include "platform/music/StreamChannel.h"

namespace plat {

StreamChannel::StreamChannel(AudioMixer& mixer, std::unique_ptr<PcmDecoder> decoder, bool isModule)
    : mMixer(mixer), mVoice(std::make_shared<MixerVoice>()), mStream(std::make_shared<MusicStream>(std::move(decoder))),
      mIsModule(isModule)
{
    mVoice->stream = mStream;
    // AddVoice may refuse the voice. The result is kept so that the destructor removes only a
    // voice that was actually added.
    mRegistered = mMixer.AddVoice(mVoice);
}

StreamChannel::~StreamChannel()
{
    if (mRegistered)
        mMixer.RemoveVoice(mVoice.get());
}

void StreamChannel::Play(bool restart)
{
    auto lock = mMixer.Lock();
    // A stream that has reached its end is rewound even without restart, so Play after a finished
    // song starts it over.
    if (restart || mStream->Ended())
        mStream->SeekFrame(0);
    mPaused = false;
    mVoice->playing = true;
}

void StreamChannel::Pause()
{
    auto lock = mMixer.Lock();
    // Only a channel that is playing becomes paused, so Pause on a stopped channel leaves IsPaused
    // false.
    if (mVoice->playing)
        mPaused = true;
    mVoice->playing = false;
}

void StreamChannel::Stop()
{
    auto lock = mMixer.Lock();
    mPaused = false;
    mVoice->playing = false;
}

bool StreamChannel::IsPlaying()
{
    auto lock = mMixer.Lock();
    return mVoice->playing;
}

bool StreamChannel::IsPaused()
{
    auto lock = mMixer.Lock();
    // Reports paused only while the voice is silent. Stop and Play both clear mPaused, so neither
    // a stopped nor a resumed channel counts as paused.
    return mPaused && !mVoice->playing;
}

void StreamChannel::SetLooping(bool loop)
{
    auto lock = mMixer.Lock();
    mStream->SetLooping(loop);
}

void StreamChannel::SetGain(double linear)
{
    auto lock = mMixer.Lock();
    // Converts the linear gain to hundredths of a decibel, the unit the voice's volume holds.
    mVoice->volume = AudioMixer::LinearToHundredthsDb(linear);
}

void StreamChannel::SeekFrame(uint64_t frame)
{
    auto lock = mMixer.Lock();
    mStream->SeekFrame(frame);
}

void StreamChannel::SetOrder(int order)
{
    auto lock = mMixer.Lock();
    // For a decoder that is not a ModuleDecoder the cast yields null, so SetOrder and SetAmplify
    // do nothing.
    if (auto* m = dynamic_cast<ModuleDecoder*>(&mStream->Decoder())) {
        m->SetOrder(order);
        mStream->SeekFrame(0); // drops what was decoded before the jump
        // The order is set again after the stream's seek to frame 0, so playback continues at the
        // requested order rather than wherever that seek left the module.
        m->SetOrder(order);
    }
}

void StreamChannel::SetAmplify(int32_t millibel)
{
    auto lock = mMixer.Lock();
    if (auto* m = dynamic_cast<ModuleDecoder*>(&mStream->Decoder()))
        m->SetGainMillibel(millibel);
}

uint64_t StreamChannel::PositionFrames()
{
    auto lock = mMixer.Lock();
    return mStream->PositionFrames();
}

int StreamChannel::SourceChannels()
{
    auto lock = mMixer.Lock();
    return mStream->Decoder().Channels();
}

} // namespace plat
