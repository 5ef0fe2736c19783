#pragma once
// The sound-effect manager: sound ids 0 to 255, at most 32 channels.
#include <cstdint>

namespace plat {
class Window;
}

namespace Kivo {

class SoundInstance;

class SoundManager {
public:
    virtual ~SoundManager() = default;

    // A new channel for the sound with that id; null when the id is out of range, holds no
    // sound or no channel is free. The channel belongs to the manager.
    virtual SoundInstance* OpenChannel(int soundId) = 0;
    virtual void SetEffectsVolume(double volume) = 0;
    virtual double GetSystemWaveVolume() = 0;
    virtual void SetSystemWaveVolume(double volume) = 0;
    virtual void StopAllChannels() = 0;
    virtual uint32_t GetLoadedSoundCount() = 0;
    virtual void AttachToWindow(plat::Window* window, bool windowed) = 0;
};

} // namespace Kivo
