/*
 * Keeps one program-wide FMOD_INSTANCE behind a mutex and a holder count. Acquire creates it on
 * first use and counts each holder, and Release deletes it when the count returns to zero. Every
 * holder in between shares the same table, including any entry one of them replaces. Each Acquire
 * needs exactly one matching Release.
 */
#include "engine/sound/FMOD_INSTANCE.h"

#include <mutex>

namespace Kivo {

namespace {
// Guards gInstance and gCount together; Acquire and Release hold it for their whole body.
std::mutex gMutex;
FMOD_INSTANCE* gInstance = nullptr;
int gCount = 0;
} // namespace

// Points every entry at its built-in player function, so an instance made after the last Release
// carries none of the replacements made on the deleted one.
FMOD_INSTANCE::FMOD_INSTANCE() {
    FSOUND_SetBufferSize = plat::fmod::FSOUND_SetBufferSize;
    FSOUND_SetHWND = plat::fmod::FSOUND_SetHWND;
    FSOUND_Init = plat::fmod::FSOUND_Init;
    FSOUND_Close = plat::fmod::FSOUND_Close;
    FSOUND_Sample_Load = plat::fmod::FSOUND_Sample_Load;
    FSOUND_Sample_Alloc = plat::fmod::FSOUND_Sample_Alloc;
    FSOUND_Sample_Free = plat::fmod::FSOUND_Sample_Free;
    FSOUND_Sample_Lock = plat::fmod::FSOUND_Sample_Lock;
    FSOUND_Sample_Unlock = plat::fmod::FSOUND_Sample_Unlock;
    FSOUND_Sample_SetLoopPoints = plat::fmod::FSOUND_Sample_SetLoopPoints;
    FSOUND_Sample_GetLength = plat::fmod::FSOUND_Sample_GetLength;
    FSOUND_Sample_GetDefaults = plat::fmod::FSOUND_Sample_GetDefaults;
    FSOUND_Sample_GetMode = plat::fmod::FSOUND_Sample_GetMode;
    FSOUND_PlaySound = plat::fmod::FSOUND_PlaySound;
    FSOUND_StopSound = plat::fmod::FSOUND_StopSound;
    FSOUND_SetVolume = plat::fmod::FSOUND_SetVolume;
    FSOUND_SetPaused = plat::fmod::FSOUND_SetPaused;
    FSOUND_SetLoopMode = plat::fmod::FSOUND_SetLoopMode;
    FSOUND_IsPlaying = plat::fmod::FSOUND_IsPlaying;
    FMUSIC_LoadSong = plat::fmod::FMUSIC_LoadSong;
    FMUSIC_FreeSong = plat::fmod::FMUSIC_FreeSong;
    FMUSIC_PlaySong = plat::fmod::FMUSIC_PlaySong;
    FMUSIC_StopSong = plat::fmod::FMUSIC_StopSong;
    FMUSIC_SetLooping = plat::fmod::FMUSIC_SetLooping;
    FMUSIC_SetOrder = plat::fmod::FMUSIC_SetOrder;
    FMUSIC_SetPaused = plat::fmod::FMUSIC_SetPaused;
    FMUSIC_SetMasterVolume = plat::fmod::FMUSIC_SetMasterVolume;
    FMUSIC_IsPlaying = plat::fmod::FMUSIC_IsPlaying;
}

FMOD_INSTANCE* FMOD_INSTANCE::Acquire() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gInstance) gInstance = new FMOD_INSTANCE();
    ++gCount;
    return gInstance;
}

void FMOD_INSTANCE::Release() {
    std::lock_guard<std::mutex> lock(gMutex);
    // A Release with no holder left does nothing, so the count never goes below zero; only the
    // call that takes it from one to zero deletes the instance.
    if (gCount == 0 || --gCount > 0) return;
    delete gInstance;
    gInstance = nullptr;
}

} // namespace Kivo
