// Movie headers are outside input: any bytes give a frame size or none, read within the bytes.
#include "engine/widgets/MovieHeader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Kivo::MovieFrameSize frame;
    if (Kivo::ParseMovieFrameSize(data, size, frame) && (frame.width < 0 || frame.height < 0))
        __builtin_trap();
    return 0;
}
