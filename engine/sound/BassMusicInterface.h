#pragma once
// Music through the built-in module and stream player (BASS entry points): module music by
// pattern order, WAV, Ogg and MP3 files as streams.
#include <map>
#include <string>

#include "engine/sound/MusicInterface.h"

namespace plat {
class Window;
}

namespace Kivo {

struct BASS_INSTANCE;

class BassMusicInterface : public MusicInterface {
public:
    explicit BassMusicInterface(plat::Window* window);
    ~BassMusicInterface() override;
    BassMusicInterface(const BassMusicInterface&) = delete;
    BassMusicInterface& operator=(const BassMusicInterface&) = delete;

    bool LoadMusic(int songId, const std::string& fileName) override;
    void PlayMusic(int songId, int offset, bool noLoop) override;
    void StopMusic(int songId) override;
    void PauseSong(int songId) override;
    void ResumeSong(int songId) override;
    void StopAllMusic() override;
    void FreeSong(int songId) override;
    void FreeAllSongs() override;
    void PauseAllSongs() override;
    void ResumeAllSongs() override;
    void FadeIn(int songId, int offset, double speed, bool noLoop) override;
    void FadeOut(int songId, bool stopWhenFaded, double speed) override;
    void FadeOutAllSongs(bool stopWhenFaded, double speed) override;
    void SetSongVolume(int songId, double volume) override;
    void SetSongVolumeLimit(int songId, double maxVolume) override;
    bool IsPlaying(int songId) override;
    void FadeInPlaying(int songId, double speed) override;
    void SetVolume(double volume) override;
    void SetSongAmplify(int songId, double amplification) override;
    void UpdateFades() override;

    struct Song : SongFade {
        uint32_t music = 0;
        uint32_t stream = 0;
        uint32_t Channel() const { return music ? music : stream; }
    };
    const Song* FindSong(int songId) const;

private:
    Song* Find(int songId);
    void ApplyVolume(const Song& song);
    void PlayStream(const Song& song, int offset, bool noLoop);
    void PlayModuleAt(const Song& song, int offset, uint32_t flags);
    void Free(Song& song);

    std::map<int, Song> mSongs;
    int mVersion1MasterScale = 40;
    BASS_INSTANCE* mBass;
};

} // namespace Kivo
