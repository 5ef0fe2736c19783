/*
 * Keeps one shared table of player entry points alive while anyone holds it. Acquire builds the
 * table on first use and counts each caller. Release drops the count and deletes the table when
 * the count reaches zero. The constructor points the version-2 and shared entries at the built-in
 * player and leaves both version-1 entries null.
 */
#include "engine/sound/BASS_INSTANCE.h"

#include <mutex>

namespace Kivo {

namespace {
// Guards the table pointer and the count below, so Acquire and Release may be called from
// different threads.
std::mutex gMutex;
BASS_INSTANCE* gInstance = nullptr;
int gCount = 0;
} // namespace

BASS_INSTANCE::BASS_INSTANCE() {
    namespace b = plat::bass;
    BASS_Init2 = b::BASS_Init;
    BASS_Init1 = nullptr;
    BASS_Free = b::BASS_Free;
    BASS_Stop = b::BASS_Stop;
    BASS_Start = b::BASS_Start;
    BASS_SetGlobalVolumes = b::BASS_SetGlobalVolumes;
    BASS_SetConfig = b::BASS_SetConfig;
    BASS_ChannelStop = b::BASS_ChannelStop;
    BASS_ChannelPlay = b::BASS_ChannelPlay;
    BASS_ChannelPause = b::BASS_ChannelPause;
    BASS_ChannelSetAttributes = b::BASS_ChannelSetAttributes;
    BASS_ChannelSetPosition = b::BASS_ChannelSetPosition;
    BASS_ChannelIsActive = b::BASS_ChannelIsActive;
    BASS_ChannelSetFlags = b::BASS_ChannelSetFlags;
    BASS_MusicLoad2 = b::BASS_MusicLoad;
    BASS_MusicLoad1 = nullptr;
    BASS_MusicFree = b::BASS_MusicFree;
    BASS_MusicSetAttribute = b::BASS_MusicSetAttribute;
    BASS_StreamCreateFile = b::BASS_StreamCreateFile;
    BASS_StreamFree = b::BASS_StreamFree;
}

BASS_INSTANCE::~BASS_INSTANCE() = default;

BASS_INSTANCE* BASS_INSTANCE::Acquire() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gInstance) gInstance = new BASS_INSTANCE();
    ++gCount;
    return gInstance;
}

void BASS_INSTANCE::Release() {
    std::lock_guard<std::mutex> lock(gMutex);
    // A Release with nothing acquired does nothing, and only the drop from one to zero deletes the
    // table.
    if (gCount == 0 || --gCount > 0) return;
    delete gInstance;
    gInstance = nullptr;
}

} // namespace Kivo
