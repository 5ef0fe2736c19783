#pragma once
// The entry points of the sample and module player shared by the sound-effect manager (which
// starts and closes it and decodes ".mp3" sounds with it) and the FMOD music interface. They are
// built into the program; the pointers may be replaced (tests record the calls that way).
#include "platform/music/FmodLibrary.h"

namespace Kivo {

struct FMOD_INSTANCE {
    using SAMPLE = plat::fmod::FSOUND_SAMPLE;
    using MODULE = plat::fmod::FMUSIC_MODULE;

    FMOD_INSTANCE();

    signed char (*FSOUND_SetBufferSize)(int);
    signed char (*FSOUND_SetHWND)(void*);
    signed char (*FSOUND_Init)(int, int, unsigned);
    void (*FSOUND_Close)();
    SAMPLE* (*FSOUND_Sample_Load)(int, const char*, unsigned, int, int);
    SAMPLE* (*FSOUND_Sample_Alloc)(int, int, unsigned, int, int, int, int);
    void (*FSOUND_Sample_Free)(SAMPLE*);
    signed char (*FSOUND_Sample_Lock)(SAMPLE*, int, int, void**, void**, unsigned*, unsigned*);
    signed char (*FSOUND_Sample_Unlock)(SAMPLE*, void*, void*, unsigned, unsigned);
    signed char (*FSOUND_Sample_SetLoopPoints)(SAMPLE*, int, int);
    unsigned (*FSOUND_Sample_GetLength)(SAMPLE*);
    signed char (*FSOUND_Sample_GetDefaults)(SAMPLE*, int*, int*, int*, int*);
    unsigned (*FSOUND_Sample_GetMode)(SAMPLE*);
    int (*FSOUND_PlaySound)(int, SAMPLE*);
    signed char (*FSOUND_StopSound)(int);
    signed char (*FSOUND_SetVolume)(int, int);
    signed char (*FSOUND_SetPaused)(int, signed char);
    signed char (*FSOUND_SetLoopMode)(int, unsigned);
    signed char (*FSOUND_IsPlaying)(int);
    MODULE* (*FMUSIC_LoadSong)(const char*);
    signed char (*FMUSIC_FreeSong)(MODULE*);
    signed char (*FMUSIC_PlaySong)(MODULE*);
    signed char (*FMUSIC_StopSong)(MODULE*);
    signed char (*FMUSIC_SetLooping)(MODULE*, signed char);
    signed char (*FMUSIC_SetOrder)(MODULE*, int);
    signed char (*FMUSIC_SetPaused)(MODULE*, signed char);
    signed char (*FMUSIC_SetMasterVolume)(MODULE*, int);
    signed char (*FMUSIC_IsPlaying)(MODULE*);

    // The process's one instance, counted; Release destroys it when the count reaches 0.
    static FMOD_INSTANCE* Acquire();
    static void Release();
};

} // namespace Kivo
