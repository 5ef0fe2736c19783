// Image files are outside input: the PNG reader.
#include "engine/resources/PngReader.h"

#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFile file(data, size);
    if (file.Ok())
        delete ImageLib::ReadPNG(file.Path());
    return 0;
}
