/*
 * Keeps the stored volumes apart from what the players are told: the setters clamp and store, then
 * pass 0 instead while any mute is pushed.
 */
#include "engine/app/VolumeControl.h"

#include "engine/sound/MusicInterface.h"
#include "engine/sound/SoundManager.h"

#include <algorithm>

namespace Kivo {

double VolumeControl::Clamped(double volume)
{
    // NaN fails both comparisons: it becomes silence.
    if (!(volume > 0.0))
        return 0.0;
    return volume < 1.0 ? volume : 1.0;
}

void VolumeControl::SetMusic(double volume, MusicInterface* music)
{
    volume = Clamped(volume);
    mMusicVolume = volume;
    // A null player only stores the volume.
    if (music)
        music->SetVolume(IsMuted() ? 0.0 : volume);
}

void VolumeControl::SetSfx(double volume, SoundManager* sounds)
{
    volume = Clamped(volume);
    mSfxVolume = volume;
    if (sounds)
        sounds->SetEffectsVolume(IsMuted() ? 0.0 : volume);
}

void VolumeControl::SetMixer(double volume, SoundManager* sounds)
{
    volume = Clamped(volume);
    // Shares mSfxVolume with SetSfx, but the mixer is given the volume even while muted.
    mSfxVolume = volume;
    if (sounds)
        sounds->SetSystemWaveVolume(volume);
}

void VolumeControl::PushMute(bool automatic)
{
    ++mMuteCount;
    if (automatic)
        ++mAutoMuteCount;
}

void VolumeControl::PopMute(bool automatic)
{
    if (mMuteCount == 0)
        return;
    --mMuteCount;
    if (automatic)
        --mAutoMuteCount;
}

void VolumeControl::RestoreUserMute(int32_t count)
{
    // Any stored count is read as off or one user mute: a restored count of 5 becomes 1.
    mMuteCount = std::clamp(count, 0, 1);
}

} // namespace Kivo
