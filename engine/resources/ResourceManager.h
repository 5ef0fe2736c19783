#pragma once
// Groups of images, sounds and fonts named by the resource manifest.
#include <string>

namespace Kivo {

class KivoAppBase;

class ResourceManager {
public:
    explicit ResourceManager(KivoAppBase* app);
    virtual ~ResourceManager();

    // Reads the manifest; false with the reason kept for GetErrorMessage.
    bool ParseResourcesFile(const std::string& fileName);
    // The first error since the last reset, empty when there is none.
    std::string GetErrorMessage() const;

protected:
    KivoAppBase* mApp;
    std::string mError;
};

} // namespace Kivo
