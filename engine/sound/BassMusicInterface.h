#pragma once
// Music through the built-in module and stream player (BASS entry points): module music by
// pattern order, WAV, Ogg and MP3 files as streams.
#include <cstdint>
#include <string>

#include "engine/sound/SongTable.h"

namespace plat {
class Window;
}

namespace Kivo {

struct BASS_INSTANCE;

// A song of the player: module music or a stream, never both.
struct BassSongHandles {
    uint32_t music = 0;
    uint32_t stream = 0;
    uint32_t Channel() const { return music ? music : stream; }
};

class BassMusicInterface : public SongTable<BassSongHandles> {
public:
    explicit BassMusicInterface(plat::Window* window);
    ~BassMusicInterface() override;
    BassMusicInterface(const BassMusicInterface&) = delete;
    BassMusicInterface& operator=(const BassMusicInterface&) = delete;

    bool LoadMusic(int songId, const std::string& fileName) override;
    void PlayMusic(int songId, int offset, bool noLoop) override;
    void PauseSong(int songId) override;
    void ResumeSong(int songId) override;
    void FreeSong(int songId) override;
    void FreeAllSongs() override;
    void PauseAllSongs() override;
    void ResumeAllSongs() override;
    void FadeIn(int songId, int offset, double speed, bool noLoop) override;
    void FadeOut(int songId, bool stopWhenFaded, double speed) override;
    void SetSongVolumeLimit(int songId, double maxVolume) override;
    bool IsPlaying(int songId) override;
    void FadeInPlaying(int songId, double speed) override;
    void SetVolume(double volume) override;
    void SetSongAmplify(int songId, double amplification) override;

private:
    void StopSong(int songId, Song& song) override;
    void ApplyVolume(int songId, const Song& song) override;
    void PlayStream(const Song& song, int offset, bool noLoop);
    void PlayModuleAt(const Song& song, int offset, uint32_t flags);
    void Free(Song& song);

    int mVersion1MasterScale = 40;
    BASS_INSTANCE* mBass;
};

} // namespace Kivo
