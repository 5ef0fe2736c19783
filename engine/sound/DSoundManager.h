#pragma once
// The sound-effect manager over the sound device.
#include "engine/sound/SoundManager.h"

namespace Kivo {

class DSoundManager : public SoundManager {
public:
    // A null window leaves sound effects off without failing.
    DSoundManager(plat::Window* window, bool musicThroughFMod);
    ~DSoundManager() override;

    SoundInstance* OpenChannel(int soundId) override;
    void SetEffectsVolume(double volume) override;
    double GetSystemWaveVolume() override;
    void SetSystemWaveVolume(double volume) override;
    void StopAllChannels() override;
    uint32_t GetLoadedSoundCount() override;
    void AttachToWindow(plat::Window* window, bool windowed) override;

protected:
    plat::Window* mWindow;
    double mEffectsVolume = 1.0;
    double mWaveVolume = 1.0;
};

} // namespace Kivo
