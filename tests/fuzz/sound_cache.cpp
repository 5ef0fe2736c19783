// Decoded-sound cache files live in the per-user folder but are read as untrusted input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzFile.h"
#include "engine/sound/DSoundManager.h"
#include "engine/sound/SoundInstance.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/SoundDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static plat::AudioMixer mixer;
    // Built once and shared by every input, like the mixer it plays through.
    static Kivo::DSoundManager manager(std::make_unique<plat::SoundDevice>(mixer), false);
    static const FuzzScratchFile scratch("sound.wav");
    const std::string& path = scratch.Path();
    if (!scratch.Write(data, size))
        return 0;
    // Only a wave that reads is opened on a channel and played, so its decoded samples are mixed
    // as well as parsed.
    if (manager.ReadCachedWave(0, path)) {
        int16_t out[64];
        if (Kivo::SoundInstance* c = manager.OpenChannel(0)) {
            c->Play(false, true);
            // Pulling from the mixer drives the playing channel over the loaded data.
            mixer.Pull(out, 32);
        }
        // The channels are deleted before slot 0 is unloaded.
        manager.DeleteAllChannels();
    }
    manager.UnloadSound(0);
    return 0;
}
