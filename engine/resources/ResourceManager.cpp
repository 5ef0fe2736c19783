#include "engine/resources/ResourceManager.h"

#include "engine/resources/PakInterface.h"

namespace Kivo {

ResourceManager::ResourceManager(KivoAppBase* app) : mApp(app) {}

ResourceManager::~ResourceManager() = default;

bool ResourceManager::ParseResourcesFile(const std::string& fileName)
{
    // Until groups are read, a readable manifest is all that is checked.
    PFILE* f = PakFOpen(fileName.c_str(), "rb");
    if (!f) {
        if (mError.empty())
            mError = "Failed to open resource file: " + fileName;
        return false;
    }
    PakFClose(f);
    return true;
}

std::string ResourceManager::GetErrorMessage() const
{
    return mError;
}

} // namespace Kivo
