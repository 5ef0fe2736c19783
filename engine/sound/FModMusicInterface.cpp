/*
 * Plays songs through the shared player, each stored under its id as a module or a sample, and a
 * sample song uses the channel numbered by its id. Sample songs load from an ".ogg" source, with a
 * decoded wave copy cached per user and reused unless the source is newer. An intro and a loop can
 * be joined into one sample that repeats only its loop. The volume sent to the player is the
 * song's volume times the master volume.
 */
#include "engine/sound/FModMusicInterface.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/Paths.h"
#include "engine/sound/DSoundManager.h"
#include "engine/sound/WaveFile.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/PathMap.h"

namespace Kivo {

namespace {

constexpr int kLoop = 2, kNoLoop = 1;

// False both when the status cannot be read and when the path is not a regular file, so a folder
// with the cache file's name counts as no cache.
bool ModifiedTime(const std::string& programPath, plat::FileStatus* t)
{
    return plat::GetFileStatus(programPath, *t) && t->kind == plat::EntryKind::File;
}

// Seconds decide first and nanoseconds break ties: a at 100 s 5 ns against b at 100 s 3 ns gives
// true. Equal times give false, so a cache stamped with the same time as its source is kept.
bool Newer(const plat::FileStatus& a, const plat::FileStatus& b)
{
    return a.modifiedSeconds != b.modifiedSeconds ? a.modifiedSeconds > b.modifiedSeconds
                                                  : a.modifiedNanoseconds > b.modifiedNanoseconds;
}

} // namespace

FModMusicInterface::FModMusicInterface(plat::Window*) : mFMod(FMOD_INSTANCE::Acquire()) { }

FModMusicInterface::~FModMusicInterface()
{
    // The player's handles die with the interface instead of outliving it unreachable.
    for (auto& [id, s] : mSongs) {
        if (s.module) {
            mFMod->FMUSIC_StopSong(s.module);
            mFMod->FMUSIC_FreeSong(s.module);
        } else {
            mFMod->FSOUND_StopSound(id);
            mFMod->FSOUND_Sample_Free(s.sample);
        }
    }
    // Released only after every handle is freed, so the table is still alive for those calls.
    FMOD_INSTANCE::Release();
}

void FModMusicInterface::ApplyVolume(int songId, const Song& s)
{
    // Both kinds send PlayerVolume of the song volume times the master volume, multiplied by the
    // scale factor of their own kind.
    if (s.module)
        mFMod->FMUSIC_SetMasterVolume(s.module, int(PlayerVolume(s.volume * mMasterVolume) * mModuleVolumeScale));
    else
        mFMod->FSOUND_SetVolume(songId, int(PlayerVolume(mMasterVolume * s.volume) * mSampleVolumeScale));
}

void FModMusicInterface::Insert(int songId, const Song& song)
{
    // emplace inserts only when the id is free, so a second load onto a used id still reports
    // success while the first song stays.
    if (mSongs.emplace(songId, song).second)
        return;
    // The id keeps its song; the handle just made is given back.
    if (song.module)
        mFMod->FMUSIC_FreeSong(song.module);
    else
        mFMod->FSOUND_Sample_Free(song.sample);
}

bool FModMusicInterface::LoadMusic(int songId, const std::string& fileName)
{
    Song s;
    s.module = mFMod->FMUSIC_LoadSong(fileName.c_str());
    if (!s.module)
        return false;
    Insert(songId, s);
    return true;
}

bool FModMusicInterface::LoadSampleSong(int songId, const std::string& name, bool loops)
{
    Song s;
    s.sample = LoadSample(name);
    if (!s.sample)
        return false;
    s.loops = loops;
    Insert(songId, s);
    return true;
}

std::string FModMusicInterface::MusicCacheFile(const std::string& name)
{
    bool relative = !name.empty() && !plat::IsAbsolutePath(name);
    std::string appData = GetAppDataDirectory();
    // Named by the whole relative path, in a folder of its own: no two songs and no sound
    // effect share a cache file.
    if (!relative || appData.empty() || !DSoundManager::StaysInFolder(name))
        return std::string();
    // For the name music\title this gives the per-user folder followed by
    // cached\music\music\title.wav.
    return appData + "cached\\music\\" + name + ".wav";
}

FMOD_INSTANCE::SAMPLE* FModMusicInterface::LoadSample(const std::string& name)
{
    std::string cache = MusicCacheFile(name);
    std::string source = name + ".ogg";
    if (!cache.empty()) {
        size_t slash = cache.find_last_of("\\/");
        MakeDirectories(cache.substr(0, slash), 0700);
        plat::FileStatus cacheTime, sourceTime;
        bool haveCache = ModifiedTime(cache, &cacheTime);
        // A cache counts as stale only when the source exists and is strictly newer; with the
        // source missing, the cache is still used.
        bool stale = haveCache && ModifiedTime(source, &sourceTime) && Newer(sourceTime, cacheTime);
        if (haveCache && !stale) {
            if (FMOD_INSTANCE::SAMPLE* s = mFMod->FSOUND_Sample_Load(-1, cache.c_str(), 0, 0, 0))
                return s;
        }
    }
    FMOD_INSTANCE::SAMPLE* sample = mFMod->FSOUND_Sample_Load(-1, source.c_str(), 0, 0, 0);
    if (!sample)
        return nullptr;
    // Written only after a load from the source, so a sample read from the cache is never written
    // back.
    if (!cache.empty())
        WriteSampleCache(sample, cache);
    return sample;
}

void FModMusicInterface::WriteSampleCache(FMOD_INSTANCE::SAMPLE* sample, const std::string& cacheFile)
{
    unsigned mode = mFMod->FSOUND_Sample_GetMode(sample);
    int frequency = 0;
    mFMod->FSOUND_Sample_GetDefaults(sample, &frequency, nullptr, nullptr, nullptr);
    // Frame size comes from the mode bits: stereo 16-bit gives blockAlign 4, so 44100 frames make
    // 176400 data bytes.
    uint32_t channels = (mode & plat::fmod::kMono) ? 1 : 2;
    uint32_t bits = (mode & plat::fmod::k8Bits) ? 8 : 16;
    uint32_t blockAlign = channels * bits / 8;
    uint64_t dataSize = uint64_t(mFMod->FSOUND_Sample_GetLength(sample)) * blockAlign;
    // Larger data would not fit the int passed to Lock, so nothing is written.
    if (dataSize > 0x7FFFFFFF)
        return;
    void *p1 = nullptr, *p2 = nullptr;
    unsigned l1 = 0, l2 = 0;
    if (!mFMod->FSOUND_Sample_Lock(sample, 0, int(dataSize), &p1, &p2, &l1, &l2))
        return;
    std::vector<uint8_t> out;
    WaveFile::PutHeader(out, uint32_t(dataSize), channels, uint32_t(frequency), blockAlign, bits);
    WaveFile::PutTag(out, "data");
    WaveFile::Put32(out, uint32_t(dataSize));
    const uint8_t* data = static_cast<const uint8_t*>(p1);
    out.insert(out.end(), data, data + l1);
    mFMod->FSOUND_Sample_Unlock(sample, p1, p2, l1, l2);

    // Replaced whole or not at all; a cache that cannot be written leaves the sample usable.
    WaveFile::Replace(cacheFile, out);
}

bool FModMusicInterface::LoadSampleSongWithIntro(int songId, const std::string& introName, const std::string& loopName,
                                                 bool loops)
{
    // Both parts are loaded before either is checked, so freeParts may find one, both or neither
    // to give back.
    FMOD_INSTANCE::SAMPLE* intro = LoadSample(introName);
    FMOD_INSTANCE::SAMPLE* loop = LoadSample(loopName);
    auto freeParts = [&] {
        if (intro)
            mFMod->FSOUND_Sample_Free(intro);
        if (loop)
            mFMod->FSOUND_Sample_Free(loop);
    };
    if (!intro || !loop) {
        freeParts();
        return false;
    }
    int introFreq = 0, loopFreq = 0;
    mFMod->FSOUND_Sample_GetDefaults(intro, &introFreq, nullptr, nullptr, nullptr);
    mFMod->FSOUND_Sample_GetDefaults(loop, &loopFreq, nullptr, nullptr, nullptr);
    unsigned introMode = mFMod->FSOUND_Sample_GetMode(intro), loopMode = mFMod->FSOUND_Sample_GetMode(loop);
    unsigned introLen = mFMod->FSOUND_Sample_GetLength(intro), loopLen = mFMod->FSOUND_Sample_GetLength(loop);
    // The parts must share frequency and mode bits so their bytes can be copied unchanged into one
    // sample; an empty loop would leave no frames to repeat.
    if (introFreq != loopFreq || introMode != loopMode || loopLen == 0) {
        freeParts();
        return false;
    }
    FMOD_INSTANCE::SAMPLE* joined =
        mFMod->FSOUND_Sample_Alloc(-1, int(introLen + loopLen), introMode | 2, introFreq, 255, 128, 0);
    if (!joined) {
        freeParts();
        return false;
    }
    int frameBytes = ((introMode & plat::fmod::kMono) ? 1 : 2) * ((introMode & plat::fmod::k8Bits) ? 1 : 2);
    void *j1 = nullptr, *j2 = nullptr;
    unsigned jl1 = 0, jl2 = 0;
    if (mFMod->FSOUND_Sample_Lock(joined, 0, int(introLen + loopLen) * frameBytes, &j1, &j2, &jl1, &jl2)) {
        uint8_t* dst = static_cast<uint8_t*>(j1);
        size_t room = jl1;
        // Copies a part's first locked region to byte offset at in the joined sample, clipped to
        // the room left in the joined sample's first region. A part whose lock fails leaves its
        // range untouched.
        auto copyPart = [&](FMOD_INSTANCE::SAMPLE* part, unsigned frames, size_t at) {
            void *p1 = nullptr, *p2 = nullptr;
            unsigned l1 = 0, l2 = 0;
            if (!mFMod->FSOUND_Sample_Lock(part, 0, int(frames) * frameBytes, &p1, &p2, &l1, &l2))
                return;
            if (at <= room)
                std::memcpy(dst + at, p1, std::min<size_t>(l1, room - at));
            mFMod->FSOUND_Sample_Unlock(part, p1, p2, l1, l2);
        };
        copyPart(intro, introLen, 0);
        copyPart(loop, loopLen, size_t(introLen) * frameBytes);
        mFMod->FSOUND_Sample_Unlock(joined, j1, j2, jl1, jl2);
    }
    freeParts();
    // The loop runs from the first loop frame to the last frame: an intro of 1000 and a loop of
    // 500 frames give 1000 to 1499, so the intro plays once.
    mFMod->FSOUND_Sample_SetLoopPoints(joined, int(introLen), int(introLen + loopLen - 1));
    Song s;
    s.sample = joined;
    s.loops = loops;
    Insert(songId, s);
    return true;
}

void FModMusicInterface::PlayMusic(int songId, int offset, bool noLoop)
{
    Song* s = Find(songId);
    if (!s)
        return;
    // Starting plays at the song's full volume and cancels any fade in progress.
    s->volume = s->maxVolume;
    s->fadeStep = 0.0;
    if (s->module) {
        mFMod->FMUSIC_SetMasterVolume(s->module, int(PlayerVolume(s->volume * mMasterVolume) * mModuleVolumeScale));
        mFMod->FMUSIC_SetLooping(s->module, noLoop ? kNoLoop : kLoop);
        mFMod->FMUSIC_PlaySong(s->module);
        mFMod->FMUSIC_SetOrder(s->module, offset);
    } else {
        mFMod->FSOUND_PlaySound(songId, s->sample);
        // For a sample, the song's own loops flag picks the mode; noLoop and offset are not used.
        mFMod->FSOUND_SetLoopMode(songId, s->loops ? kLoop : kNoLoop);
        ApplyVolume(songId, *s);
    }
}

void FModMusicInterface::FadeIn(int songId, int offset, double speed, bool noLoop)
{
    Song* s = Find(songId);
    if (!s)
        return;
    // Unlike PlayMusic, the volume is not reset: the fade goes on from the song's current volume
    // with a positive step.
    s->fadeStep = speed;
    if (s->module) {
        ApplyVolume(songId, *s);
        mFMod->FMUSIC_SetLooping(s->module, noLoop ? kNoLoop : kLoop);
        // A song already playing is not restarted, and an offset of -1 keeps its current order.
        if (!mFMod->FMUSIC_IsPlaying(s->module))
            mFMod->FMUSIC_PlaySong(s->module);
        if (offset != -1)
            mFMod->FMUSIC_SetOrder(s->module, offset);
    } else {
        if (!mFMod->FSOUND_IsPlaying(songId)) {
            mFMod->FSOUND_PlaySound(songId, s->sample);
            mFMod->FSOUND_SetLoopMode(songId, s->loops ? kLoop : kNoLoop);
        }
        ApplyVolume(songId, *s);
    }
}

// Stops without freeing, so the song stays stored under its id and can be played again.
void FModMusicInterface::StopSong(int songId, Song& s)
{
    if (s.module)
        mFMod->FMUSIC_StopSong(s.module);
    else
        mFMod->FSOUND_StopSound(songId);
}

void FModMusicInterface::PauseSong(int songId)
{
    Song* s = Find(songId);
    if (!s)
        return;
    if (s->module)
        mFMod->FMUSIC_SetPaused(s->module, 1);
    else
        mFMod->FSOUND_SetPaused(songId, 1);
}

void FModMusicInterface::ResumeSong(int songId)
{
    Song* s = Find(songId);
    if (!s)
        return;
    if (s->module)
        mFMod->FMUSIC_SetPaused(s->module, 0);
    else
        mFMod->FSOUND_SetPaused(songId, 0);
}

void FModMusicInterface::FadeOut(int songId, bool stopWhenFaded, double speed)
{
    Song* s = Find(songId);
    if (!s)
        return;
    // Only records the fade, as a negated step, along with whether to stop at silence; no player
    // call is made here.
    s->fadeStep = -speed;
    s->stopWhenFaded = stopWhenFaded;
}

bool FModMusicInterface::IsPlaying(int songId)
{
    Song* s = Find(songId);
    if (!s)
        return false;
    // A sample song plays on the channel of its own number.
    return s->module ? mFMod->FMUSIC_IsPlaying(s->module) != 0 : mFMod->FSOUND_IsPlaying(songId) != 0;
}

void FModMusicInterface::SetVolume(double volume)
{
    // Every stored song is sent its volume again at once, so the new master volume reaches songs
    // already playing.
    mMasterVolume = volume;
    for (auto& [id, s] : mSongs)
        ApplyVolume(id, s);
}

} // namespace Kivo
