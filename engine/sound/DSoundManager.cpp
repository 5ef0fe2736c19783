#include "engine/sound/DSoundManager.h"

namespace Kivo {

DSoundManager::DSoundManager(plat::Window* window, bool /*musicThroughFMod*/) : mWindow(window) {}

DSoundManager::~DSoundManager() = default;

SoundInstance* DSoundManager::OpenChannel(int /*soundId*/)
{
    return nullptr;
}

void DSoundManager::SetEffectsVolume(double volume)
{
    mEffectsVolume = volume;
}

double DSoundManager::GetSystemWaveVolume()
{
    return mWaveVolume;
}

void DSoundManager::SetSystemWaveVolume(double volume)
{
    mWaveVolume = volume;
}

void DSoundManager::StopAllChannels() {}

uint32_t DSoundManager::GetLoadedSoundCount()
{
    return 0;
}

void DSoundManager::AttachToWindow(plat::Window* window, bool /*windowed*/)
{
    mWindow = window;
}

} // namespace Kivo
