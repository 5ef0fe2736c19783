#pragma once
// The built-in module and stream player with the entry points of the music library the BASS
// music interface was written for (its second generation). Channels are numbered handles;
// everything plays through the process mixer. Main thread only.
#include <cstdint>

namespace plat::bass {

using DWORD = uint32_t;
using QWORD = uint64_t;
using BOOL = int;

enum : DWORD { kActiveStopped = 0, kActivePlaying = 1, kActiveStalled = 2, kActivePaused = 3 };
enum : DWORD { kSampleLoop = 4 };
enum : DWORD { kConfigBuffer = 0, kConfigGlobalStreamVolume = 5, kConfigGlobalMusicVolume = 6 };

BOOL BASS_Init(int device, DWORD freq, DWORD flags, void* window, void* clsid);
BOOL BASS_Free();
BOOL BASS_Start();
BOOL BASS_Stop();
BOOL BASS_SetConfig(DWORD option, DWORD value);
DWORD BASS_GetConfig(DWORD option);
BOOL BASS_SetGlobalVolumes(int music, int samples, int streams);
DWORD BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
DWORD BASS_MusicLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD flags, DWORD freq);
BOOL BASS_StreamFree(DWORD stream);
BOOL BASS_MusicFree(DWORD music);
BOOL BASS_ChannelStop(DWORD channel);
BOOL BASS_ChannelPlay(DWORD channel, BOOL restart);
BOOL BASS_ChannelPause(DWORD channel);
// freq -1, volume -1 and pan -101 leave that attribute unchanged; volume 0..100, pan -100..100.
BOOL BASS_ChannelSetAttributes(DWORD channel, int freq, int volume, int pan);
BOOL BASS_ChannelGetAttributes(DWORD channel, DWORD* freq, DWORD* volume, int* pan);
// Modules: 0x80000000 | order in the low 32 bits; streams: a byte offset of the decoded data.
BOOL BASS_ChannelSetPosition(DWORD channel, QWORD pos);
QWORD BASS_ChannelGetPosition(DWORD channel);
DWORD BASS_ChannelIsActive(DWORD channel);
DWORD BASS_ChannelSetFlags(DWORD channel, DWORD flags);
// Attribute 0: amplification of module music, 0..100 (50 = as the module says).
BOOL BASS_MusicSetAttribute(DWORD music, DWORD attribute, DWORD value);

} // namespace plat::bass
