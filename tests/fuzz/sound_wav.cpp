// WAV files played as music streams and samples.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/music/MusicStream.h"
#include "platform/music/PcmDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The decoder reads straight from the fuzzer's bytes in memory, and null means the data was
    // refused.
    auto decoder = plat::OpenWavDecoder(std::make_unique<plat::MemorySource>(data, size));
    if (!decoder)
        return 0;
    // Any accepted file must be mono or stereo, and out holds two channels of 512 frames.
    if (decoder->Channels() < 1 || decoder->Channels() > 2)
        __builtin_trap();
    plat::MusicStream stream(std::move(decoder));
    stream.SetLooping(true);
    int16_t out[2 * 512];
    stream.Render(out, 512);
    // With looping on, a seek followed by a second render makes the decoder reposition within the
    // data.
    stream.SeekFrame(3);
    stream.Render(out, 512);
    return 0;
}
