// Image files are outside input: the JPEG reader.
#include "engine/resources/JpegReader.h"

#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFile file(data, size);
    if (file.Ok())
        delete ImageLib::ReadJPEG(file.Path());
    return 0;
}
