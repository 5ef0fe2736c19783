// Sun audio sound files from the data folder or the archive.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzFile.h"
#include "engine/sound/DSoundManager.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/SoundDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The mixer, manager and scratch file are static, so every input reuses one device and one
    // file.
    static plat::AudioMixer mixer;
    static Kivo::DSoundManager manager(std::make_unique<plat::SoundDevice>(mixer), false);
    static const FuzzScratchFile scratch("sound.au");
    const std::string& path = scratch.Path();
    if (!scratch.Write(data, size))
        return 0;
    // A read that reports success must leave a buffer in slot 0.
    if (manager.ReadAuFile(0, path) && manager.GetSoundBuffer(0) == nullptr)
        __builtin_trap();
    // Emptying slot 0 means the next input starts with nothing loaded.
    manager.UnloadSound(0);
    return 0;
}
