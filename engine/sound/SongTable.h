#pragma once
// The song table both music players keep: songs by id, each with its fade state and the
// player's own handles, and the operations that only walk the table and call the player back to
// stop a song or hand it its volume.
#include <map>

#include "engine/sound/MusicInterface.h"

namespace Kivo {

template <class Handles> class SongTable : public MusicInterface {
public:
    struct Song : SongFade, Handles { };

    const Song* FindSong(int songId) const
    {
        auto it = mSongs.find(songId);
        return it == mSongs.end() ? nullptr : &it->second;
    }

    void StopMusic(int songId) override
    {
        if (Song* s = Find(songId)) {
            s->volume = 0.0;
            StopSong(songId, *s);
        }
    }

    void StopAllMusic() override
    {
        for (auto& [id, s] : mSongs) {
            s.volume = 0.0;
            StopSong(id, s);
        }
    }

    void FadeOutAllSongs(bool stopWhenFaded, double speed) override
    {
        for (auto& entry : mSongs) {
            entry.second.fadeStep = -speed;
            entry.second.stopWhenFaded = stopWhenFaded;
        }
    }

    void SetSongVolume(int songId, double volume) override
    {
        if (Song* s = Find(songId)) {
            s->volume = volume;
            ApplyVolume(songId, *s);
        }
    }

    void UpdateFades() override
    {
        for (auto& [id, s] : mSongs) {
            if (s.fadeStep == 0.0)
                continue;
            if (StepFade(s))
                StopSong(id, s);
            ApplyVolume(id, s);
        }
    }

protected:
    virtual void StopSong(int songId, Song& song) = 0;
    virtual void ApplyVolume(int songId, const Song& song) = 0;

    Song* Find(int songId)
    {
        auto it = mSongs.find(songId);
        return it == mSongs.end() ? nullptr : &it->second;
    }

    std::map<int, Song> mSongs;
};

} // namespace Kivo
