// Sun audio sound files from the data folder or the archive.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/sound/DSoundManager.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/SoundDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static plat::AudioMixer mixer;
    static Kivo::DSoundManager manager(std::make_unique<plat::SoundDevice>(mixer), false);
    static const std::string path = "/tmp/qv-fuzz-sound-au-" + std::to_string(getpid()) + ".au";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (manager.ReadAuFile(0, path) && manager.GetSoundBuffer(0) == nullptr)
        __builtin_trap();
    manager.UnloadSound(0);
    return 0;
}
