/*
 * Wraps one playing copy of a loaded sound. The constructor duplicates the manager's source
 * buffer. Each volume or pan change is combined with the per-sound base value and pushed straight
 * to that duplicate: volume multiplies three factors, and pan adds two and clamps the sum. The
 * manager polls IsDiscarded to reclaim the slot, which becomes true after Discard or once an
 * auto-release play has finished.
 */
#include "engine/sound/DSoundInstance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/SystemInfo.h"
#include "engine/sound/DSoundManager.h"
#include "platform/audio/SoundDevice.h"

namespace Kivo {

DSoundInstance::DSoundInstance(DSoundManager* manager, plat::SoundBuffer* sourceBuffer)
    : mManager(manager), mSourceBuffer(sourceBuffer)
{
    plat::SoundDevice* device = manager->GetDevice();
    if (!device || !sourceBuffer)
        return;
    plat::SoundResult hr = device->DuplicateSoundBuffer(*sourceBuffer, &mBuffer);
    if (plat::SoundFailed(hr)) {
        // The channel stays silent and the manager gives no channel; the game goes on.
        std::fprintf(stderr, "Sound channel not created: %s\n", DirectXErrorName(hr).c_str());
        mBuffer.reset();
        mDuplicationFailed = true;
        return;
    }
    // Pitch shifts are measured from this starting frequency of the duplicate.
    mBuffer->GetFrequency(&mBaseFrequency);
    ApplyVolume();
}

DSoundInstance::~DSoundInstance() = default;

void DSoundInstance::Discard()
{
    Stop();
    mReleased = true;
}

void DSoundInstance::SetDefaultVolume(double volume)
{
    mBaseVolume = volume;
    ApplyVolume();
}

void DSoundInstance::SetVolume(double volume)
{
    mVolume = volume;
    ApplyVolume();
}

void DSoundInstance::ApplyVolume()
{
    if (!mBuffer)
        return;
    double v = mVolume * mBaseVolume * mManager->GetEffectsVolume();
    mBuffer->SetVolume(DSoundManager::VolumeToAttenuation(v));
}

void DSoundInstance::SetDefaultPan(int32_t pan)
{
    mBasePan = pan;
    ApplyPan();
}

void DSoundInstance::SetPan(int32_t pan)
{
    mPan = pan;
    ApplyPan();
}

void DSoundInstance::ApplyPan()
{
    if (!mBuffer)
        return;
    // The sum of two pans may leave the range; the far end is the nearest pan that exists.
    int64_t pan = int64_t(mPan) + mBasePan;
    // Example: pans of 8000 and 5000 sum to 13000, which is sent as 10000.
    mBuffer->SetPan(int32_t(std::clamp<int64_t>(pan, -10000, 10000)));
}

void DSoundInstance::ShiftPitch(double steps)
{
    if (!mBuffer)
        return;
    // Each step is a twelfth of an octave, so 12 steps from 44100 Hz give 88200 Hz. The result is
    // kept between 100 and 100000.
    double hz = mBaseFrequency * std::pow(1.0594630943592953, steps);
    hz = std::clamp(hz, 100.0, 100000.0);
    mBuffer->SetFrequency(uint32_t(hz));
}

bool DSoundInstance::Play(bool looping, bool autoRelease)
{
    Stop();
    mHasPlayed = true;
    mAutoRelease = autoRelease;
    if (!mBuffer)
        return false;
    mBuffer->SetCurrentPosition(0);
    return !plat::SoundFailed(mBuffer->Play(looping ? uint32_t(plat::kDsbPlayLooping) : 0u));
}

void DSoundInstance::Stop()
{
    if (!mBuffer)
        return;
    mBuffer->Stop();
    mBuffer->SetCurrentPosition(0);
    // Stop clears auto-release, so a channel stopped by hand is not reclaimed unless the flag is
    // set again; StopAllChannels does set it again.
    mAutoRelease = false;
}

bool DSoundInstance::IsPlaying()
{
    // No status is read before the first play.
    if (!mHasPlayed || !mBuffer)
        return false;
    uint32_t status = 0;
    mBuffer->GetStatus(&status);
    return (status & plat::kDsbStatusPlaying) != 0;
}

bool DSoundInstance::IsDiscarded()
{
    if (!mReleased && mAutoRelease && mHasPlayed && !IsPlaying())
        mReleased = true;
    return mReleased;
}

double DSoundInstance::GetVolume()
{
    return mVolume;
}

} // namespace Kivo
