#pragma once
// Music by song id. This base is also the silent interface used when sound is off: every
// operation does nothing, loading fails and nothing is ever playing.
#include <string>

namespace Kivo {

class MusicInterface {
public:
    MusicInterface();
    virtual ~MusicInterface();

    virtual bool LoadMusic(int songId, const std::string& fileName);
    virtual void PlayMusic(int songId, int offset, bool noLoop);
    virtual void StopMusic(int songId);
    virtual void PauseSong(int songId);
    virtual void ResumeSong(int songId);
    virtual void StopAllMusic();
    virtual void FreeSong(int songId);
    virtual void FreeAllSongs();
    virtual void PauseAllSongs();
    virtual void ResumeAllSongs();
    virtual void FadeIn(int songId, int offset, double speed, bool noLoop);
    virtual void FadeOut(int songId, bool stopWhenFaded, double speed);
    virtual void FadeOutAllSongs(bool stopWhenFaded, double speed);
    virtual void SetSongVolume(int songId, double volume);
    virtual void SetSongVolumeLimit(int songId, double maxVolume);
    virtual bool IsPlaying(int songId);
    virtual void FadeInPlaying(int songId, double speed);
    // Master music volume 0 to 1.
    virtual void SetVolume(double volume);
    virtual void SetSongAmplify(int songId, double amplification);
    // Advances every fade by one logic update (10 ms).
    virtual void UpdateFades();

protected:
    // The fade state every player keeps per song.
    struct SongFade {
        double volume = 0.0;
        double fadeStep = 0.0;
        double maxVolume = 1.0;
        bool stopWhenFaded = false;
    };
    // One update of a fading song; true when the song is to stop now.
    static bool StepFade(SongFade& fade);
    // What a player is handed: the fade may overshoot, the player never gets more than 0..1.
    static double PlayerVolume(double volume);
};

} // namespace Kivo
