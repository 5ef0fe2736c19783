// XML files are outside input: the resource manifest and anything read with XMLParser.
#include "engine/resources/XMLParser.h"

#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFile file(data, size);
    Kivo::XMLParser parser;
    if (!file.Ok() || !parser.Open(file.Path()))
        return 0;
    Kivo::XMLElement e;
    for (int i = 0; i < 100000 && parser.ReadElement(&e); ++i) { }
    return 0;
}
