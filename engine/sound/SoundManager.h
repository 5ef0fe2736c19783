#pragma once
// The sound-effect manager: loaded sounds by sound id 0 to 255, played on at most 32 channels.
#include <cstdint>
#include <string>

namespace plat {
class Window;
}

namespace Kivo {

class SoundInstance;

class SoundManager {
public:
    virtual ~SoundManager() = default;

    virtual bool HasDevice() = 0;
    // The id already loaded from exactly that name, else the highest free id loaded with it;
    // -1 when no id is free or the file does not load.
    virtual int FindSoundByFileName(const std::string& fileName) = 0;
    // Loads a sound file named without extension into the id.
    virtual bool LoadSoundFile(int soundId, const std::string& fileName) = 0;
    virtual void UnloadSound(int soundId) = 0;
    virtual void SetEffectsVolume(double volume) = 0;
    // Base volume and pan of channels opened later for the id; false for an id out of range.
    virtual bool SetDefaultVolume(int soundId, double volume) = 0;
    virtual bool SetDefaultPan(int soundId, int32_t pan) = 0;
    // A new channel for the sound with that id; null when the id is out of range, holds no
    // sound or no channel is free. The channel belongs to the manager.
    virtual SoundInstance* OpenChannel(int soundId) = 0;
    virtual void UnloadAllSounds() = 0;
    virtual void DeleteAllChannels() = 0;
    // The program's wave output volume, 0 to 1.
    virtual double GetSystemWaveVolume() = 0;
    virtual void SetSystemWaveVolume(double volume) = 0;
    virtual void ReservedHook() = 0;
    virtual void AttachToWindow(plat::Window* window, bool windowed) = 0;
    // Stops and rewinds every channel; each keeps its auto-release flag.
    virtual void StopAllChannels() = 0;
    virtual int FindFreeSoundId() = 0;
    virtual uint32_t GetLoadedSoundCount() = 0;
};

} // namespace Kivo
