// Image files are outside input: the GIF reader.
#include "engine/resources/GifReader.h"

#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFile file(data, size);
    if (file.Ok())
        delete ImageLib::ReadGIF(file.Path());
    return 0;
}
