/*
 * Plays songs by id through the shared player table. LoadMusic turns a file into either a module
 * handle or a stream handle and stores it in the song table. The play, pause, fade and volume
 * calls look the song up and drive its channel. Wherever the two player generations need different
 * entry points or flags, the code branches on mVersion2. The fade calls set the song's fadeStep
 * and stopWhenFaded fields. The constructor starts the player and the destructor stops and frees
 * it before releasing the table.
 */
#include "engine/sound/BassMusicInterface.h"

#include <cctype>

#include "engine/core/PakInterface.h"
#include "engine/sound/BASS_INSTANCE.h"
#include "platform/audio/AudioOutput.h"

namespace Kivo {

namespace {

constexpr uint32_t kLoopFlag = 4;

// A pattern order as the position value of module music (row 0), sign-extended.
uint64_t ModulePosition(int order)
{
    // Example: order 3 gives 0x80000003, which as a negative 32-bit value widens to
    // 0xFFFFFFFF80000003. Only the low 16 bits of the order are kept, so 0x10005 is played as
    // order 5.
    return uint64_t(int64_t(int32_t(0x80000000u | (uint32_t(order) & 0xFFFF))));
}

} // namespace

BassMusicInterface::BassMusicInterface(plat::Window* window) : mBass(BASS_INSTANCE::Acquire())
{
    // Starting the player may change the wave volume; the user's setting is kept.
    plat::AudioMixer& mixer = plat::AudioOutput::Mixer();
    uint16_t waveVolume = mixer.MasterVolume();
    if (mBass->mVersion2) {
        mBass->BASS_Init2(1, 44100, 0, window, nullptr);
        mBass->BASS_SetConfig(0, 2000);
    } else {
        mBass->BASS_Init1(-1, 44100, 0, window);
    }
    mixer.SetMasterVolume(waveVolume);
    mBass->BASS_Start();
    mVersion1MasterScale = 40;
}

BassMusicInterface::~BassMusicInterface()
{
    mBass->BASS_Stop();
    mBass->BASS_Free();
    BASS_INSTANCE::Release();
}

void BassMusicInterface::StopSong(int, Song& song)
{
    mBass->BASS_ChannelStop(song.Channel());
}

void BassMusicInterface::ApplyVolume(int, const Song& song)
{
    mBass->BASS_ChannelSetAttributes(song.Channel(), -1, int(PlayerVolume(song.volume) * 100), -101);
}

bool BassMusicInterface::LoadMusic(int songId, const std::string& fileName)
{
    // The extension after the last dot is lower-cased, so "Theme.OGG" loads as a stream. A name
    // with no dot has an empty extension and takes the module path.
    std::string ext;
    size_t dot = fileName.rfind('.');
    if (dot != std::string::npos)
        ext = fileName.substr(dot + 1);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    Song song;
    if (ext == "wav" || ext == "ogg" || ext == "mp3") {
        song.stream = mBass->BASS_StreamCreateFile(0, fileName.c_str(), 0, 0, 0);
        if (!song.stream)
            return false;
    } else {
        // The file must open through the archive functions before the player is asked to load it
        // by name; the handle is closed straight away.
        PakFileHandle* f = PakFOpen(fileName.c_str(), "rb");
        if (!f)
            return false;
        PakFClose(f);
        song.music = mBass->mVersion2 ? mBass->BASS_MusicLoad2(0, fileName.c_str(), 0, 0, 0x204, 0)
                                      : mBass->BASS_MusicLoad1(0, fileName.c_str(), 0, 0, 4);
        if (!song.music)
            return false;
    }
    // An id already loaded keeps its song; the new handle is not leaked.
    if (!mSongs.emplace(songId, song).second)
        Free(song);
    return true;
}

void BassMusicInterface::Free(Song& song)
{
    if (song.stream)
        mBass->BASS_StreamFree(song.stream);
    else
        mBass->BASS_MusicFree(song.music);
}

void BassMusicInterface::PlayStream(const Song& song, int offset, bool noLoop)
{
    uint32_t ch = song.Channel();
    // Looping is set before playing. The second play argument is true for every offset except -1.
    // Only an offset of 1 or more then moves the position, so an offset of 0 plays without a seek.
    mBass->BASS_ChannelSetFlags(ch, noLoop ? 0 : kLoopFlag);
    mBass->BASS_ChannelPlay(ch, offset != -1);
    if (offset >= 1)
        mBass->BASS_ChannelSetPosition(ch, uint64_t(offset));
}

void BassMusicInterface::PlayModuleAt(const Song& song, int offset, uint32_t flags)
{
    uint32_t ch = song.Channel();
    mBass->BASS_ChannelStop(ch);
    mBass->BASS_ChannelSetPosition(ch, ModulePosition(offset));
    mBass->BASS_ChannelSetFlags(ch, flags);
    mBass->BASS_ChannelPlay(ch, 0);
}

void BassMusicInterface::PlayMusic(int songId, int offset, bool noLoop)
{
    Song* s = Find(songId);
    if (!s)
        return;
    s->volume = s->maxVolume;
    s->fadeStep = 0.0;
    s->stopWhenFaded = noLoop;
    ApplyVolume(songId, *s);
    mBass->BASS_ChannelStop(s->Channel());
    if (s->music)
        PlayModuleAt(*s, offset, (noLoop ? 0 : kLoopFlag) | (mBass->mVersion2 ? 0x8200 : 0));
    else
        PlayStream(*s, offset, noLoop);
}

void BassMusicInterface::FadeIn(int songId, int offset, double speed, bool noLoop)
{
    Song* s = Find(songId);
    if (!s)
        return;
    // Unlike PlayMusic, the volume is left as it is, so the fade begins from the song's current
    // volume rather than from its limit.
    s->fadeStep = speed;
    s->stopWhenFaded = noLoop;
    mBass->BASS_ChannelStop(s->Channel());
    ApplyVolume(songId, *s);
    if (s->music) {
        // With offset -1 a module is only played, with argument 1, and its position is not set.
        // Any other offset positions it by pattern order, as PlayMusic does, but with different
        // flags.
        if (offset == -1)
            mBass->BASS_ChannelPlay(s->Channel(), 1);
        else
            PlayModuleAt(*s, offset, (noLoop ? 0 : kLoopFlag) | (mBass->mVersion2 ? 0x200 : 0));
    } else {
        PlayStream(*s, offset, noLoop);
    }
}

void BassMusicInterface::PauseSong(int songId)
{
    if (Song* s = Find(songId))
        mBass->BASS_ChannelPause(s->Channel());
}

void BassMusicInterface::ResumeSong(int songId)
{
    if (Song* s = Find(songId))
        mBass->BASS_ChannelPlay(s->Channel(), 0);
}

void BassMusicInterface::FreeSong(int songId)
{
    // The song is stopped through the table before its handle is freed; for an unknown id nothing
    // is freed.
    StopMusic(songId);
    auto it = mSongs.find(songId);
    if (it == mSongs.end())
        return;
    Free(it->second);
    mSongs.erase(it);
}

void BassMusicInterface::FreeAllSongs()
{
    StopAllMusic();
    for (auto& [id, s] : mSongs)
        Free(s);
    mSongs.clear();
}

void BassMusicInterface::PauseAllSongs()
{
    // Only channels that are playing get paused, so ResumeAllSongs restarts those and leaves songs
    // that were already stopped alone.
    for (auto& [id, s] : mSongs)
        if (mBass->BASS_ChannelIsActive(s.Channel()) == plat::bass::kActivePlaying)
            mBass->BASS_ChannelPause(s.Channel());
}

void BassMusicInterface::ResumeAllSongs()
{
    for (auto& [id, s] : mSongs)
        if (mBass->BASS_ChannelIsActive(s.Channel()) == plat::bass::kActivePaused)
            mBass->BASS_ChannelPlay(s.Channel(), 0);
}

void BassMusicInterface::FadeOut(int songId, bool stopWhenFaded, double speed)
{
    Song* s = Find(songId);
    if (!s)
        return;
    // A song that is already silent gets no new fade step, but its stop flag is still stored.
    if (s->volume != 0.0)
        s->fadeStep = -speed;
    s->stopWhenFaded = stopWhenFaded;
}

void BassMusicInterface::SetSongVolumeLimit(int songId, double maxVolume)
{
    Song* s = Find(songId);
    if (!s)
        return;
    s->maxVolume = maxVolume;
    // A lower limit pulls the current volume down at once: volume 0.9 with limit 0.6 becomes 0.6.
    // A higher limit leaves the volume as it is.
    if (s->volume > maxVolume)
        s->volume = maxVolume;
    ApplyVolume(songId, *s);
}

bool BassMusicInterface::IsPlaying(int songId)
{
    Song* s = Find(songId);
    return s && mBass->BASS_ChannelIsActive(s->Channel()) == plat::bass::kActivePlaying;
}

void BassMusicInterface::FadeInPlaying(int songId, double speed)
{
    if (Song* s = Find(songId))
        s->fadeStep = speed;
}

void BassMusicInterface::SetVolume(double volume)
{
    double v = PlayerVolume(volume);
    if (mBass->mVersion2) {
        // Both config values take the percentage, so a player volume of 0.75 gives 75.
        mBass->BASS_SetConfig(6, uint32_t(int(v * 100)));
        mBass->BASS_SetConfig(5, uint32_t(int(v * 100)));
    } else {
        int n = int(mVersion1MasterScale * v);
        mBass->BASS_SetGlobalVolumes(n, n, n);
    }
}

void BassMusicInterface::SetSongAmplify(int songId, double amplification)
{
    if (Song* s = Find(songId))
        mBass->BASS_MusicSetAttribute(s->Channel(), 0, uint32_t(int(amplification * 100)));
}

} // namespace Kivo
