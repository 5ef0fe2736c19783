#pragma once
// Music through the built-in sample and module player (FMOD entry points): module songs, and
// sample songs played on the player channel numbered as the song, decoded once into the
// per-user cache folder.
#include <string>

#include "engine/sound/FMOD_INSTANCE.h"
#include "engine/sound/SongTable.h"

namespace plat {
class Window;
}

namespace Kivo {

// A song of the player: a module, or a sample played on the channel numbered as the song.
struct FModSongHandles {
    FMOD_INSTANCE::SAMPLE* sample = nullptr;
    FMOD_INSTANCE::MODULE* module = nullptr;
    bool loops = false;
};

class FModMusicInterface : public SongTable<FModSongHandles> {
public:
    explicit FModMusicInterface(plat::Window* window);
    ~FModMusicInterface() override;
    FModMusicInterface(const FModMusicInterface&) = delete;
    FModMusicInterface& operator=(const FModMusicInterface&) = delete;

    bool LoadMusic(int songId, const std::string& fileName) override;
    void PlayMusic(int songId, int offset, bool noLoop) override;
    void PauseSong(int songId) override;
    void ResumeSong(int songId) override;
    void FadeIn(int songId, int offset, double speed, bool noLoop) override;
    void FadeOut(int songId, bool stopWhenFaded, double speed) override;
    bool IsPlaying(int songId) override;
    void SetVolume(double volume) override;
    // Joins an intro and a loop (names without extension) into one sample that plays the intro
    // once and then repeats the loop.
    virtual bool LoadSampleSongWithIntro(int songId, const std::string& introName, const std::string& loopName,
                                         bool loops);
    virtual bool LoadSampleSong(int songId, const std::string& name, bool loops);

    // The decoded copy of a sample song (name without extension); empty when it gets none.
    static std::string MusicCacheFile(const std::string& name);

private:
    void StopSong(int songId, Song& song) override;
    void ApplyVolume(int songId, const Song& song) override;
    FMOD_INSTANCE::SAMPLE* LoadSample(const std::string& name);
    void WriteSampleCache(FMOD_INSTANCE::SAMPLE* sample, const std::string& cacheFile);
    void Insert(int songId, const Song& song);

    double mMasterVolume = 1.0;
    int mModuleVolumeScale = 100;
    int mSampleVolumeScale = 100;
    FMOD_INSTANCE* mFMod;
};

} // namespace Kivo
