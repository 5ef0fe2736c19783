#pragma once
// Music playback. This base is the silent interface: every operation does nothing.

namespace Kivo {

class MusicInterface {
public:
    MusicInterface();
    virtual ~MusicInterface();

    virtual void SetVolume(double volume);
    // Advances fades by one logic update.
    virtual void UpdateFades();
    virtual void StopAllMusic();
};

} // namespace Kivo
