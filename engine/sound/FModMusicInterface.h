#pragma once
// Music through the built-in sample and module player (FMOD entry points): module songs, and
// sample songs played on the player channel numbered as the song, decoded once into the
// per-user cache folder.
#include <map>
#include <string>

#include "engine/sound/FMOD_INSTANCE.h"
#include "engine/sound/MusicInterface.h"

namespace plat {
class Window;
}

namespace Kivo {

class FModMusicInterface : public MusicInterface {
public:
    explicit FModMusicInterface(plat::Window* window);
    ~FModMusicInterface() override;
    FModMusicInterface(const FModMusicInterface&) = delete;
    FModMusicInterface& operator=(const FModMusicInterface&) = delete;

    bool LoadMusic(int songId, const std::string& fileName) override;
    void PlayMusic(int songId, int offset, bool noLoop) override;
    void StopMusic(int songId) override;
    void PauseSong(int songId) override;
    void ResumeSong(int songId) override;
    void StopAllMusic() override;
    void FadeIn(int songId, int offset, double speed, bool noLoop) override;
    void FadeOut(int songId, bool stopWhenFaded, double speed) override;
    void FadeOutAllSongs(bool stopWhenFaded, double speed) override;
    void SetSongVolume(int songId, double volume) override;
    bool IsPlaying(int songId) override;
    void SetVolume(double volume) override;
    void UpdateFades() override;
    // Joins an intro and a loop (names without extension) into one sample that plays the intro
    // once and then repeats the loop.
    virtual bool LoadSampleSongWithIntro(int songId, const std::string& introName, const std::string& loopName,
                                         bool loops);
    virtual bool LoadSampleSong(int songId, const std::string& name, bool loops);

    struct Song : SongFade {
        FMOD_INSTANCE::SAMPLE* sample = nullptr;
        FMOD_INSTANCE::MODULE* module = nullptr;
        bool loops = false;
    };
    const Song* FindSong(int songId) const;
    // The decoded copy of a sample song (name without extension); empty when it gets none.
    static std::string MusicCacheFile(const std::string& name);

private:
    Song* Find(int songId);
    void ApplyVolume(int songId, const Song& song);
    void Stop(int songId, Song& song);
    FMOD_INSTANCE::SAMPLE* LoadSample(const std::string& name);
    void WriteSampleCache(FMOD_INSTANCE::SAMPLE* sample, const std::string& cacheFile);
    void Insert(int songId, const Song& song);

    std::map<int, Song> mSongs;
    double mMasterVolume = 1.0;
    int mModuleVolumeScale = 100;
    int mSampleVolumeScale = 100;
    FMOD_INSTANCE* mFMod;
};

} // namespace Kivo
