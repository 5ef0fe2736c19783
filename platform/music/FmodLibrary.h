#pragma once
// The built-in sample and module player with the entry points of the library the FMOD music
// interface and the ".mp3" sound decoding were written for. Samples are decoded whole into
// memory (WAV, Ogg, MP3 by extension); channels 0..63 play them; modules play as streams.
// Main thread only, except that sample loading also runs on the loading thread.
#include <cstdint>

namespace plat::fmod {

struct FSOUND_SAMPLE;
struct FMUSIC_MODULE;

enum : unsigned {
    kLoopOff = 0x01,
    kLoopNormal = 0x02,
    k8Bits = 0x08,
    k16Bits = 0x10,
    kMono = 0x20,
    kStereo = 0x40,
};
constexpr int kFree = -1;
constexpr int kMaxChannels = 64;

signed char FSOUND_SetBufferSize(int ms);
signed char FSOUND_SetHWND(void* window);
signed char FSOUND_Init(int mixRate, int maxChannels, unsigned flags);
void FSOUND_Close();

FSOUND_SAMPLE* FSOUND_Sample_Load(int index, const char* name, unsigned mode, int offset, int length);
FSOUND_SAMPLE* FSOUND_Sample_Alloc(int index, int length, unsigned mode, int frequency, int volume, int pan,
                                   int priority);
void FSOUND_Sample_Free(FSOUND_SAMPLE* sample);
signed char FSOUND_Sample_Lock(FSOUND_SAMPLE* sample, int offset, int length, void** ptr1, void** ptr2, unsigned* len1,
                               unsigned* len2);
signed char FSOUND_Sample_Unlock(FSOUND_SAMPLE* sample, void* ptr1, void* ptr2, unsigned len1, unsigned len2);
signed char FSOUND_Sample_SetLoopPoints(FSOUND_SAMPLE* sample, int loopStart, int loopEnd);
unsigned FSOUND_Sample_GetLength(FSOUND_SAMPLE* sample);
signed char FSOUND_Sample_GetDefaults(FSOUND_SAMPLE* sample, int* frequency, int* volume, int* pan, int* priority);
unsigned FSOUND_Sample_GetMode(FSOUND_SAMPLE* sample);

int FSOUND_PlaySound(int channel, FSOUND_SAMPLE* sample);
signed char FSOUND_StopSound(int channel);
signed char FSOUND_SetVolume(int channel, int volume); // 0..100
signed char FSOUND_SetPaused(int channel, signed char paused);
signed char FSOUND_SetLoopMode(int channel, unsigned mode);
signed char FSOUND_IsPlaying(int channel);

FMUSIC_MODULE* FMUSIC_LoadSong(const char* name);
signed char FMUSIC_FreeSong(FMUSIC_MODULE* module);
signed char FMUSIC_PlaySong(FMUSIC_MODULE* module);
signed char FMUSIC_StopSong(FMUSIC_MODULE* module);
// kLoopNormal (2) loops, kLoopOff (1) plays once, as for channels.
signed char FMUSIC_SetLooping(FMUSIC_MODULE* module, signed char looping);
signed char FMUSIC_SetOrder(FMUSIC_MODULE* module, int order);
signed char FMUSIC_SetPaused(FMUSIC_MODULE* module, signed char paused);
signed char FMUSIC_SetMasterVolume(FMUSIC_MODULE* module, int volume); // 0..100
signed char FMUSIC_IsPlaying(FMUSIC_MODULE* module);

} // namespace plat::fmod
