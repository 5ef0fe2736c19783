#pragma once
// The entry points of the module and stream player shared by the BASS music interface. They are
// built into the program (the player's second generation); the pointers may be replaced, and a
// first-generation player is described by clearing mVersion2 and setting the version-1 entries
// (tests record the calls that way).
#include "engine/sound/SharedInstance.h"
#include "platform/music/BassLibrary.h"

namespace Kivo {

struct BASS_INSTANCE : SharedInstance<BASS_INSTANCE> {
    using DWORD = plat::bass::DWORD;
    using QWORD = plat::bass::QWORD;
    using BOOL = plat::bass::BOOL;

    virtual ~BASS_INSTANCE() = default;

    bool mVersion2 = true;
    BOOL (*BASS_Init2)(int, DWORD, DWORD, void*, void*) = plat::bass::BASS_Init;
    BOOL (*BASS_Init1)(int, DWORD, DWORD, void*) = nullptr;
    BOOL (*BASS_Free)() = plat::bass::BASS_Free;
    BOOL (*BASS_Stop)() = plat::bass::BASS_Stop;
    BOOL (*BASS_Start)() = plat::bass::BASS_Start;
    BOOL (*BASS_SetGlobalVolumes)(int, int, int) = plat::bass::BASS_SetGlobalVolumes;
    BOOL (*BASS_SetConfig)(DWORD, DWORD) = plat::bass::BASS_SetConfig;
    BOOL (*BASS_ChannelStop)(DWORD) = plat::bass::BASS_ChannelStop;
    BOOL (*BASS_ChannelPlay)(DWORD, BOOL) = plat::bass::BASS_ChannelPlay;
    BOOL (*BASS_ChannelPause)(DWORD) = plat::bass::BASS_ChannelPause;
    BOOL (*BASS_ChannelSetAttributes)(DWORD, int, int, int) = plat::bass::BASS_ChannelSetAttributes;
    BOOL (*BASS_ChannelSetPosition)(DWORD, QWORD) = plat::bass::BASS_ChannelSetPosition;
    DWORD (*BASS_ChannelIsActive)(DWORD) = plat::bass::BASS_ChannelIsActive;
    DWORD (*BASS_ChannelSetFlags)(DWORD, DWORD) = plat::bass::BASS_ChannelSetFlags;
    DWORD (*BASS_MusicLoad2)(BOOL, const void*, QWORD, DWORD, DWORD, DWORD) = plat::bass::BASS_MusicLoad;
    DWORD (*BASS_MusicLoad1)(BOOL, const void*, DWORD, DWORD, DWORD) = nullptr;
    BOOL (*BASS_MusicFree)(DWORD) = plat::bass::BASS_MusicFree;
    BOOL (*BASS_MusicSetAttribute)(DWORD, DWORD, DWORD) = plat::bass::BASS_MusicSetAttribute;
    DWORD (*BASS_StreamCreateFile)(BOOL, const void*, QWORD, QWORD, DWORD) = plat::bass::BASS_StreamCreateFile;
    BOOL (*BASS_StreamFree)(DWORD) = plat::bass::BASS_StreamFree;
};

} // namespace Kivo
