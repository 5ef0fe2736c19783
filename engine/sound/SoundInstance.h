#pragma once
// One playing channel of a loaded sound, owned by the sound manager.
#include <cstdint>

namespace Kivo {

class SoundInstance {
public:
    virtual ~SoundInstance() = default;

    // Stops the channel and hands it back to the manager.
    virtual void Discard() = 0;
    virtual void SetDefaultVolume(double volume) = 0;
    virtual void SetDefaultPan(int32_t pan) = 0;
    // Shifts the playback rate by a number of semitones from the sound's own rate.
    virtual void ShiftPitch(double steps) = 0;
    virtual void SetVolume(double volume) = 0;
    // Pan in hundredths of a dB of the far side: -10000 left .. 10000 right.
    virtual void SetPan(int32_t pan) = 0;
    // Stops and rewinds, then plays; with autoRelease the manager reclaims the channel after it ends.
    virtual bool Play(bool looping, bool autoRelease) = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() = 0;
    virtual bool IsDiscarded() = 0;
    virtual double GetVolume() = 0;
};

} // namespace Kivo
