/*
 * Counts the users of one SDL audio device. The first Acquire opens it at 44100 Hz, signed 16-bit
 * stereo, and starts it. Later calls only add to the count. The last Release closes the device and
 * quits the audio subsystem. The device callback fills its buffer from the shared mixer.
 */
#include "platform/audio/AudioOutput.h"

#include <SDL.h>

#include <cstdio>

namespace plat {

namespace {

int gUsers = 0;
SDL_AudioDeviceID gDevice = 0;

void Callback(void*, Uint8* stream, int len)
{
    // len is in bytes: four bytes per frame, two channels of two bytes each.
    AudioOutput::Mixer().Pull(reinterpret_cast<int16_t*>(stream), len / 4);
}

} // namespace

AudioMixer& AudioOutput::Mixer()
{
    static AudioMixer* mixer = new AudioMixer(); // outlives every static user
    return *mixer;
}

bool AudioOutput::Acquire()
{
    if (gUsers > 0) {
        ++gUsers;
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "No audio: %s\n", SDL_GetError());
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = kMixRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = Callback;
    // With no allowed changes, SDL converts to the requested format, so the callback always
    // receives S16 stereo.
    gDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (gDevice == 0) {
        std::fprintf(stderr, "No audio device: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(gDevice, 0);
    gUsers = 1;
    return true;
}

void AudioOutput::Release()
{
    // A Release with no users does nothing, so extra releases cannot drive the count below zero.
    if (gUsers == 0 || --gUsers > 0)
        return;
    SDL_CloseAudioDevice(gDevice);
    gDevice = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioOutput::IsOpen()
{
    return gUsers > 0;
}

} // namespace plat
