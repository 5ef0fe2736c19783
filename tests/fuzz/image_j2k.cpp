// Image files are outside input: the JPEG2000 reader.
#include "engine/resources/Jpeg2000Reader.h"

#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool codec = (ImageLib::LoadJ2kCodec(), true);
    (void)codec;
    FuzzFile file(data, size);
    if (file.Ok())
        delete ImageLib::ReadJPEG2000(file.Path());
    return 0;
}
