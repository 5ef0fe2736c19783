// The resource manifest is outside input: parsed into entries and groups, then counted.
#include "engine/resources/ResourceManager.h"

#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFile file(data, size);
    if (!file.Ok())
        return 0;
    Kivo::ResourceManager manager(nullptr);
    manager.ParseResourcesFile(file.Path());
    manager.CountGroupResources("");
    return 0;
}
