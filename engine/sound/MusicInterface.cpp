/*
 * Default bodies for the silent music interface, plus two helpers that every player shares.
 * StepFade moves a song's fade state forward by one update. PlayerVolume bounds the volume that a
 * player is finally given.
 */
#include "engine/sound/MusicInterface.h"

#include <algorithm>

namespace Kivo {

MusicInterface::MusicInterface() = default;
MusicInterface::~MusicInterface() = default;

bool MusicInterface::LoadMusic(int, const std::string&)
{
    return false;
}
void MusicInterface::PlayMusic(int, int, bool) { }
void MusicInterface::StopMusic(int) { }
void MusicInterface::PauseSong(int) { }
void MusicInterface::ResumeSong(int) { }
void MusicInterface::StopAllMusic() { }
void MusicInterface::FreeSong(int) { }
void MusicInterface::FreeAllSongs() { }
void MusicInterface::PauseAllSongs() { }
void MusicInterface::ResumeAllSongs() { }
void MusicInterface::FadeIn(int, int, double, bool) { }
void MusicInterface::FadeOut(int, bool, double) { }
void MusicInterface::FadeOutAllSongs(bool, double) { }
void MusicInterface::SetSongVolume(int, double) { }
void MusicInterface::SetSongVolumeLimit(int, double) { }
bool MusicInterface::IsPlaying(int)
{
    return false;
}
void MusicInterface::FadeInPlaying(int, double) { }
void MusicInterface::SetVolume(double) { }
void MusicInterface::SetSongAmplify(int, double) { }
void MusicInterface::UpdateFades() { }

// Adds the step once. A rise past maxVolume pins the volume there and ends the fade without
// stopping the song. A fall below 0 pins it at 0 and reports a stop only when stopWhenFaded was
// set. Example: volume 0.05 and step -0.1 give -0.05, which becomes 0 and ends the fade.
bool MusicInterface::StepFade(SongFade& f)
{
    f.volume += f.fadeStep;
    if (f.volume > f.maxVolume) {
        f.volume = f.maxVolume;
        f.fadeStep = 0.0;
    } else if (f.volume < 0.0) {
        // Landing exactly on 0 keeps fading; only going below stops.
        f.volume = 0.0;
        f.fadeStep = 0.0;
        return f.stopWhenFaded;
    }
    return false;
}

// std::clamp to 0..1, so a fade overshoot of 1.3 is handed on as 1 and -0.2 as 0.
double MusicInterface::PlayerVolume(double volume)
{
    return std::clamp(volume, 0.0, 1.0);
}

} // namespace Kivo
