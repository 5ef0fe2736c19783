/*
 * Implements the sound-buffer interface over an AudioMixer: each non-primary SoundBuffer owns one
 * MixerVoice, registered with the mixer on creation and removed in its destructor. SoundDevice is
 * the factory. Create ties a device to the process-wide output, while the public constructor ties
 * it to any mixer the caller supplies. Buffer methods read and change their voice's fields only
 * while holding the mixer's lock. The primary buffer has no voice and only records a format.
 * Duplicates are separate voices that share one PcmData, so bytes written through one buffer's
 * Lock are heard through every duplicate.
 */
#include "platform/audio/SoundDevice.h"

#include <cstring>
#include <new>

#include "platform/audio/AudioOutput.h"

namespace plat {

namespace {

constexpr uint32_t kMaxBufferBytes = 0x0FFFFFFF;

bool ValidFormat(const WaveFormat& f)
{
    // A formatTag of 1 is PCM, as the WaveFormat default notes.
    return f.formatTag == 1 && (f.channels == 1 || f.channels == 2) &&
        (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.samplesPerSec >= kDsFrequencyMin &&
        f.samplesPerSec <= kDsFrequencyMax;
}

} // namespace

SoundBuffer::SoundBuffer(AudioMixer& mixer, bool primary) : mMixer(mixer), mPrimary(primary) { }

SoundBuffer::~SoundBuffer()
{
    // Only this buffer's voice is removed; duplicates keep their own voices, and the shared
    // PcmData lives on through their shared pointers.
    if (mVoice)
        mMixer.RemoveVoice(mVoice.get());
}

SoundResult SoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
                              uint32_t* bytes2, uint32_t flags)
{
    if (!mVoice || !part1 || !bytes1)
        return kDsErrInvalidParam;
    std::vector<uint8_t>& data = mVoice->data->bytes;
    uint32_t size = uint32_t(data.size());
    if (flags & kDsbLockEntireBuffer) {
        offset = 0;
        bytes = size;
    }
    // A worked wrap: size 1000, offset 900 and bytes 300 give part1 at 900 with 100 bytes, then
    // part2 at 0 with 200 bytes.
    if (offset > size || bytes > size || (bytes == 0 && size != 0))
        return kDsErrInvalidParam;
    // A lock past the end wraps to the start, as on a ring buffer.
    uint32_t first = bytes <= size - offset ? bytes : size - offset;
    *part1 = data.data() + offset;
    *bytes1 = first;
    if (part2)
        *part2 = first < bytes ? data.data() : nullptr;
    if (bytes2)
        *bytes2 = bytes - first;
    // A lock that wraps needs part2, because the caller has nowhere else to receive the second
    // span.
    if (first < bytes && !part2)
        return kDsErrInvalidParam;
    return kDsOk;
}

SoundResult SoundBuffer::Unlock(void* part1, uint32_t, void*, uint32_t)
{
    // Lock hands out pointers straight into the PCM bytes, so writes are already in place and
    // Unlock only checks its arguments.
    if (!mVoice)
        return kDsErrInvalidCall;
    return part1 ? kDsOk : kDsErrInvalidParam;
}

SoundResult SoundBuffer::Play(uint32_t flags)
{
    if (!mVoice)
        return mPrimary ? kDsOk : kDsErrInvalidCall;
    auto lock = mMixer.Lock();
    mVoice->looping = (flags & kDsbPlayLooping) != 0;
    mVoice->playing = true;
    // A sound that ran to its end starts again from the start.
    if ((mVoice->position >> 32) >= mVoice->data->Frames())
        mVoice->position = 0;
    return kDsOk;
}

SoundResult SoundBuffer::Stop()
{
    // Stopping a voiceless (primary) buffer is not an error.
    if (!mVoice)
        return kDsOk;
    auto lock = mMixer.Lock();
    mVoice->playing = false;
    return kDsOk;
}

SoundResult SoundBuffer::SetCurrentPosition(uint32_t byteOffset)
{
    if (!mVoice)
        return kDsErrInvalidCall;
    uint32_t align = mFormat.blockAlign ? mFormat.blockAlign : 1;
    auto lock = mMixer.Lock();
    if (byteOffset > mVoice->data->bytes.size())
        return kDsErrInvalidParam;
    // The offset is rounded down to a whole frame; for example, blockAlign 4 and offset 10 give
    // frame 2, stored as 2 << 32.
    mVoice->position = uint64_t(byteOffset / align) << 32;
    return kDsOk;
}

SoundResult SoundBuffer::GetCurrentPosition(uint32_t* byteOffset)
{
    if (!mVoice || !byteOffset)
        return kDsErrInvalidCall;
    auto lock = mMixer.Lock();
    *byteOffset = uint32_t(mVoice->position >> 32) * mFormat.blockAlign;
    return kDsOk;
}

SoundResult SoundBuffer::GetStatus(uint32_t* status)
{
    if (!status)
        return kDsErrInvalidParam;
    *status = 0;
    if (!mVoice)
        return kDsOk;
    auto lock = mMixer.Lock();
    if (mVoice->playing)
        *status = kDsbStatusPlaying | (mVoice->looping ? uint32_t(kDsbStatusLooping) : 0u);
    return kDsOk;
}

namespace {

// One control of a playing voice, changed or read under the mixer's lock.
template <class T>
SoundResult SetVoiceControl(MixerVoice* voice, AudioMixer& mixer, bool controlAllowed, T value, T low, T high,
                            T MixerVoice::*field)
{
    // The capability check comes before the range check, so a buffer made without the control flag
    // reports ControlUnavail even for an out-of-range value.
    if (!voice || !controlAllowed)
        return kDsErrControlUnavail;
    if (value < low || value > high)
        return kDsErrInvalidParam;
    auto lock = mixer.Lock();
    // The pointer to member picks which field (volume, pan or frequency) is written, so one
    // template serves all three setters.
    voice->*field = value;
    return kDsOk;
}

template <class T> SoundResult GetVoiceControl(const MixerVoice* voice, AudioMixer& mixer, T* out, T MixerVoice::*field)
{
    if (!voice || !out)
        return kDsErrInvalidCall;
    auto lock = mixer.Lock();
    *out = voice->*field;
    return kDsOk;
}

} // namespace

SoundResult SoundBuffer::SetVolume(int32_t hundredthsDb)
{
    return SetVoiceControl(mVoice.get(), mMixer, (mFlags & kDsbCtrlVolume) != 0, hundredthsDb, kDsVolumeMin,
                           kDsVolumeMax, &MixerVoice::volume);
}

SoundResult SoundBuffer::GetVolume(int32_t* hundredthsDb)
{
    return GetVoiceControl(mVoice.get(), mMixer, hundredthsDb, &MixerVoice::volume);
}

SoundResult SoundBuffer::SetPan(int32_t pan)
{
    return SetVoiceControl(mVoice.get(), mMixer, (mFlags & kDsbCtrlPan) != 0, pan, kDsPanLeft, kDsPanRight,
                           &MixerVoice::pan);
}

SoundResult SoundBuffer::GetPan(int32_t* pan)
{
    return GetVoiceControl(mVoice.get(), mMixer, pan, &MixerVoice::pan);
}

SoundResult SoundBuffer::SetFrequency(uint32_t hz)
{
    // Frequency 0 restores the buffer's own rate; for example, a 22050 Hz buffer goes back to
    // 22050. Without the flag or a voice, 0 stays as it is and SetVoiceControl rejects it as
    // unavailable.
    if (hz == kDsFrequencyOriginal && mVoice && (mFlags & kDsbCtrlFrequency))
        hz = mFormat.samplesPerSec;
    return SetVoiceControl(mVoice.get(), mMixer, (mFlags & kDsbCtrlFrequency) != 0, hz, kDsFrequencyMin,
                           kDsFrequencyMax, &MixerVoice::frequency);
}

SoundResult SoundBuffer::GetFrequency(uint32_t* hz)
{
    return GetVoiceControl(mVoice.get(), mMixer, hz, &MixerVoice::frequency);
}

SoundResult SoundBuffer::GetFormat(WaveFormat* format)
{
    if (!format)
        return kDsErrInvalidParam;
    *format = mFormat;
    return kDsOk;
}

SoundResult SoundBuffer::SetFormat(const WaveFormat& format)
{
    if (!mPrimary)
        return kDsErrInvalidCall;
    if (!ValidFormat(format))
        return kDsErrBadFormat;
    mFormat = format; // the device itself always mixes at 44100 Hz stereo
    return kDsOk;
}

SoundResult SoundDevice::Create(std::unique_ptr<SoundDevice>* device)
{
    if (!device)
        return kDsErrInvalidParam;
    // The output is cleared first, so every failure leaves the caller with null.
    device->reset();
    if (!AudioOutput::Acquire())
        return kDsErrNoDriver;
    device->reset(new SoundDevice(AudioOutput::Mixer()));
    (*device)->mOwnsOutput = true;
    return kDsOk;
}

SoundDevice::SoundDevice(AudioMixer& mixer) : mMixer(mixer) { }

SoundDevice::~SoundDevice()
{
    if (mOwnsOutput)
        AudioOutput::Release();
}

SoundResult SoundDevice::SetCooperativeLevel(void*, uint32_t level)
{
    // The window is ignored and no level changes any behaviour; only the value is checked.
    return level == kDsSclNormal || level == kDsSclPriority || level == 3 ? kDsOk : kDsErrInvalidParam;
}

SoundResult SoundDevice::CreateSoundBuffer(const BufferDesc& desc, std::unique_ptr<SoundBuffer>* buffer)
{
    if (!buffer || desc.size != 20)
        return kDsErrInvalidParam;
    buffer->reset();
    if (desc.flags & kDsbPrimaryBuffer) {
        // A primary buffer carries neither bytes nor a format of its own.
        if (desc.bufferBytes != 0 || desc.format)
            return kDsErrInvalidParam;
        buffer->reset(new SoundBuffer(mMixer, true));
        (*buffer)->mFlags = desc.flags;
        return kDsOk;
    }
    if (!desc.format || !ValidFormat(*desc.format))
        return kDsErrBadFormat;
    // The frame size is derived, overriding the caller's blockAlign and avgBytesPerSec; for
    // example, 2 channels at 16 bits give 4, and 4 × 44100 = 176400 bytes per second.
    uint32_t align = desc.format->channels * desc.format->bitsPerSample / 8;
    if (desc.bufferBytes < 4 || desc.bufferBytes > kMaxBufferBytes)
        return kDsErrInvalidParam;
    std::unique_ptr<SoundBuffer> b(new SoundBuffer(mMixer, false));
    b->mFlags = desc.flags;
    b->mFormat = *desc.format;
    b->mFormat.blockAlign = uint16_t(align);
    b->mFormat.avgBytesPerSec = align * desc.format->samplesPerSec;
    auto voice = std::make_shared<MixerVoice>();
    auto data = std::make_shared<PcmData>();
    try {
        // Filled with silence: 8-bit PCM is unsigned and centred on 0x80, while 16-bit is signed
        // and centred on 0.
        data->bytes.assign(desc.bufferBytes, uint8_t(desc.format->bitsPerSample == 8 ? 0x80 : 0));
    } catch (const std::bad_alloc&) {
        return kDsErrOutOfMemory;
    }
    data->channels = desc.format->channels;
    data->bits = desc.format->bitsPerSample;
    voice->data = data;
    voice->frequency = desc.format->samplesPerSec;
    if (!mMixer.AddVoice(voice))
        return kDsErrAllocated;
    // The voice is attached only after AddVoice succeeds, so a buffer dropped on failure never
    // asks the mixer to remove a voice it never held.
    b->mVoice = voice;
    *buffer = std::move(b);
    return kDsOk;
}

SoundResult SoundDevice::DuplicateSoundBuffer(const SoundBuffer& source, std::unique_ptr<SoundBuffer>* duplicate)
{
    if (!duplicate)
        return kDsErrInvalidParam;
    duplicate->reset();
    // A source from another mixer is refused, since the new voice must play through this device's
    // mixer.
    if (source.mPrimary || !source.mVoice || &source.mMixer != &mMixer)
        return kDsErrInvalidCall;
    std::unique_ptr<SoundBuffer> b(new SoundBuffer(mMixer, false));
    b->mFlags = source.mFlags;
    b->mFormat = source.mFormat;
    auto voice = std::make_shared<MixerVoice>();
    {
        // The source's controls are copied under the lock because another thread may change them.
        // Position, playing and looping are not copied.
        auto lock = mMixer.Lock();
        voice->data = source.mVoice->data;
        voice->frequency = source.mVoice->frequency;
        voice->volume = source.mVoice->volume;
        voice->pan = source.mVoice->pan;
    }
    if (!mMixer.AddVoice(voice))
        return kDsErrAllocated;
    b->mVoice = voice;
    *duplicate = std::move(b);
    return kDsOk;
}

} // namespace plat
