#pragma once
// The process's one audio device: SDL output at 44100 Hz, signed 16-bit, stereo, fed by the
// process-wide mixer. Open and close on the main thread only (SDL rule).
#include "platform/audio/AudioMixer.h"

namespace plat {

class AudioOutput {
public:
    // The mixer everything plays through; exists with or without a device.
    static AudioMixer& Mixer();
    // Opens the device on first use (counted); false when there is no audio device.
    static bool Acquire();
    static void Release();
    static bool IsOpen();
};

} // namespace plat
