// Plays a sound effect and a song through the real audio device for a moment:
//   play_sound <sound name without extension> <song file> [milliseconds]
// Exits 0 when both loaded and played, 1 on a load failure, 2 without an audio device.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/sound/BassMusicInterface.h"
#include "engine/sound/DSoundManager.h"
#include "engine/sound/SoundInstance.h"
#include "platform/audio/SoundDevice.h"
#include "platform/time/Clock.h"
#include "platform/ui/MessageSink.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <sound name> <song file> [milliseconds]\n", argv[0]);
        return 1;
    }
    plat::MarkMainThread();
    int ms = argc > 3 ? std::atoi(argv[3]) : 500;
    std::unique_ptr<plat::SoundDevice> device;
    if (plat::SoundFailed(plat::SoundDevice::Create(&device))) {
        std::fprintf(stderr, "no audio device\n");
        return 2;
    }
    Kivo::DSoundManager sounds(std::move(device), false);
    Kivo::BassMusicInterface music(nullptr);
    music.SetVolume(1.0);
    if (!sounds.LoadSoundFile(0, argv[1])) {
        std::fprintf(stderr, "sound did not load: %s\n", argv[1]);
        return 1;
    }
    if (!music.LoadMusic(1, argv[2])) {
        std::fprintf(stderr, "song did not load: %s\n", argv[2]);
        return 1;
    }
    Kivo::SoundInstance* channel = sounds.OpenChannel(0);
    if (!channel || !channel->Play(false, true)) {
        std::fprintf(stderr, "sound did not play\n");
        return 1;
    }
    music.PlayMusic(1, 0, false);
    bool heard = music.IsPlaying(1);
    for (int waited = 0; waited < ms; waited += 10) {
        plat::SleepMs(10);
        music.UpdateFades();
    }
    music.FreeAllSongs();
    std::printf("played %s and %s\n", argv[1], argv[2]);
    return heard ? 0 : 1;
}
