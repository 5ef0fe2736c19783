// Image files are outside input: the TGA reader.
#include "engine/resources/TgaReader.h"

#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFile file(data, size);
    if (file.Ok())
        delete ImageLib::ReadTGA(file.Path());
    return 0;
}
