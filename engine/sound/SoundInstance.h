#pragma once
// One playing channel of a loaded sound, owned by the sound manager.
#include <cstdint>

namespace Kivo {

class SoundInstance {
public:
    virtual ~SoundInstance() = default;

    virtual void SetPan(int32_t pan) = 0;
    // Stops and rewinds, then plays; with autoRelease the manager reclaims the channel after it ends.
    virtual bool Play(bool looping, bool autoRelease) = 0;
};

} // namespace Kivo
