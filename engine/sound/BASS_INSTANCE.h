#pragma once
// The entry points of the module and stream player shared by the BASS music interface. They are
// built into the program (the player's second generation); the pointers may be replaced, and a
// first-generation player is described by clearing mVersion2 and setting the version-1 entries
// (tests record the calls that way).
#include "platform/music/BassLibrary.h"

namespace Kivo {

struct BASS_INSTANCE {
    using DWORD = plat::bass::DWORD;
    using QWORD = plat::bass::QWORD;
    using BOOL = plat::bass::BOOL;

    BASS_INSTANCE();
    virtual ~BASS_INSTANCE();

    bool mVersion2 = true;
    BOOL (*BASS_Init2)(int, DWORD, DWORD, void*, void*);
    BOOL (*BASS_Init1)(int, DWORD, DWORD, void*);
    BOOL (*BASS_Free)();
    BOOL (*BASS_Stop)();
    BOOL (*BASS_Start)();
    BOOL (*BASS_SetGlobalVolumes)(int, int, int);
    BOOL (*BASS_SetConfig)(DWORD, DWORD);
    BOOL (*BASS_ChannelStop)(DWORD);
    BOOL (*BASS_ChannelPlay)(DWORD, BOOL);
    BOOL (*BASS_ChannelPause)(DWORD);
    BOOL (*BASS_ChannelSetAttributes)(DWORD, int, int, int);
    BOOL (*BASS_ChannelSetPosition)(DWORD, QWORD);
    DWORD (*BASS_ChannelIsActive)(DWORD);
    DWORD (*BASS_ChannelSetFlags)(DWORD, DWORD);
    DWORD (*BASS_MusicLoad2)(BOOL, const void*, QWORD, DWORD, DWORD, DWORD);
    DWORD (*BASS_MusicLoad1)(BOOL, const void*, DWORD, DWORD, DWORD);
    BOOL (*BASS_MusicFree)(DWORD);
    BOOL (*BASS_MusicSetAttribute)(DWORD, DWORD, DWORD);
    DWORD (*BASS_StreamCreateFile)(BOOL, const void*, QWORD, QWORD, DWORD);
    BOOL (*BASS_StreamFree)(DWORD);

    // The process's one instance, counted; Release destroys it when the count reaches 0.
    static BASS_INSTANCE* Acquire();
    static void Release();
};

} // namespace Kivo
