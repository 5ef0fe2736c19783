/*
 * Holds a table of function pointers, one per player entry point, each set to the built-in
 * function of the same name. The music interface calls the player through these members, so
 * replacing a member redirects every later call made through that instance. SAMPLE and MODULE are
 * the player's sample and module handle types.
 */
#pragma once
// The entry points of the sample and module player shared by the sound-effect manager (which
// starts and closes it and decodes ".mp3" sounds with it) and the FMOD music interface. They are
// built into the program; the pointers may be replaced (tests record the calls that way).
#include "engine/sound/SharedInstance.h"
#include "platform/music/FmodLibrary.h"

namespace Kivo {

// One counted instance comes from Acquire and goes back through Release; holders never delete it
// themselves, since other holders may still be using it.
struct FMOD_INSTANCE : SharedInstance<FMOD_INSTANCE> {
    using SAMPLE = plat::fmod::FSOUND_SAMPLE;
    using MODULE = plat::fmod::FMUSIC_MODULE;

    // Calls returning signed char report success as nonzero, which is how callers test the results
    // of Lock and IsPlaying.
    signed char (*FSOUND_SetBufferSize)(int) = plat::fmod::FSOUND_SetBufferSize;
    signed char (*FSOUND_SetHWND)(void*) = plat::fmod::FSOUND_SetHWND;
    signed char (*FSOUND_Init)(int, int, unsigned) = plat::fmod::FSOUND_Init;
    void (*FSOUND_Close)() = plat::fmod::FSOUND_Close;
    SAMPLE* (*FSOUND_Sample_Load)(int, const char*, unsigned, int, int) = plat::fmod::FSOUND_Sample_Load;
    SAMPLE* (*FSOUND_Sample_Alloc)(int, int, unsigned, int, int, int, int) = plat::fmod::FSOUND_Sample_Alloc;
    void (*FSOUND_Sample_Free)(SAMPLE*) = plat::fmod::FSOUND_Sample_Free;
    // Lock yields up to two regions, each with a pointer and a byte length; Unlock is given back
    // the same four values.
    signed char (*FSOUND_Sample_Lock)(SAMPLE*, int, int, void**, void**, unsigned*,
                                      unsigned*) = plat::fmod::FSOUND_Sample_Lock;
    signed char (*FSOUND_Sample_Unlock)(SAMPLE*, void*, void*, unsigned, unsigned) = plat::fmod::FSOUND_Sample_Unlock;
    signed char (*FSOUND_Sample_SetLoopPoints)(SAMPLE*, int, int) = plat::fmod::FSOUND_Sample_SetLoopPoints;
    // GetLength counts frames, not bytes: callers multiply it by channels times bytes per sample.
    unsigned (*FSOUND_Sample_GetLength)(SAMPLE*) = plat::fmod::FSOUND_Sample_GetLength;
    signed char (*FSOUND_Sample_GetDefaults)(SAMPLE*, int*, int*, int*, int*) = plat::fmod::FSOUND_Sample_GetDefaults;
    unsigned (*FSOUND_Sample_GetMode)(SAMPLE*) = plat::fmod::FSOUND_Sample_GetMode;
    // PlaySound takes a channel number; the music interface passes the song id, so a sample song's
    // id is also its channel.
    int (*FSOUND_PlaySound)(int, SAMPLE*) = plat::fmod::FSOUND_PlaySound;
    signed char (*FSOUND_StopSound)(int) = plat::fmod::FSOUND_StopSound;
    signed char (*FSOUND_SetVolume)(int, int) = plat::fmod::FSOUND_SetVolume;
    signed char (*FSOUND_SetPaused)(int, signed char) = plat::fmod::FSOUND_SetPaused;
    signed char (*FSOUND_SetLoopMode)(int, unsigned) = plat::fmod::FSOUND_SetLoopMode;
    signed char (*FSOUND_IsPlaying)(int) = plat::fmod::FSOUND_IsPlaying;
    MODULE* (*FMUSIC_LoadSong)(const char*) = plat::fmod::FMUSIC_LoadSong;
    signed char (*FMUSIC_FreeSong)(MODULE*) = plat::fmod::FMUSIC_FreeSong;
    signed char (*FMUSIC_PlaySong)(MODULE*) = plat::fmod::FMUSIC_PlaySong;
    signed char (*FMUSIC_StopSong)(MODULE*) = plat::fmod::FMUSIC_StopSong;
    signed char (*FMUSIC_SetLooping)(MODULE*, signed char) = plat::fmod::FMUSIC_SetLooping;
    signed char (*FMUSIC_SetOrder)(MODULE*, int) = plat::fmod::FMUSIC_SetOrder;
    signed char (*FMUSIC_SetPaused)(MODULE*, signed char) = plat::fmod::FMUSIC_SetPaused;
    signed char (*FMUSIC_SetMasterVolume)(MODULE*, int) = plat::fmod::FMUSIC_SetMasterVolume;
    signed char (*FMUSIC_IsPlaying)(MODULE*) = plat::fmod::FMUSIC_IsPlaying;
};

} // namespace Kivo
