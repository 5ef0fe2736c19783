/*
 * Maps backslash-separated value paths onto key paths below SOFTWARE and the application's key,
 * and passes reads, writes and erasures to an owned RegistryStore. Writes and erasures always go
 * to HKEY_CURRENT_USER, while reads take their root from the caller.
 */
#include "engine/app/AppSettings.h"

#include "engine/core/Paths.h"
#include "platform/registry/RegistryStore.h"

namespace Kivo {

AppSettings::AppSettings(const std::string& registryKey) : mRegistryKey(registryKey), mStore(new plat::RegistryStore())
{
}

AppSettings::~AppSettings() = default;

bool AppSettings::KeyPath(const std::string& valuePath, std::string& keyPath, std::string& valueName) const
{
    // Every access fails, or for Erase does nothing, until the referenced key is non-empty.
    if (mRegistryKey.empty())
        return false;
    keyPath = "SOFTWARE\\" + WithoutTrailingSlash(mRegistryKey);
    // Only the last backslash splits: with key Game, Video\Mode\Width gives the key path
    // SOFTWARE\Game\Video\Mode and the name Width.
    size_t p = valuePath.rfind('\\');
    if (p != std::string::npos) {
        keyPath += "\\" + valuePath.substr(0, p);
        valueName = valuePath.substr(p + 1);
    } else {
        valueName = valuePath;
    }
    return true;
}

bool AppSettings::Write(const std::string& valuePath, uint32_t type, const void* data, uint32_t size)
{
    std::string keyPath, name;
    return KeyPath(valuePath, keyPath, name) &&
        mStore->WriteValue(plat::HKEY_CURRENT_USER, keyPath, name, type, data, size);
}

bool AppSettings::Read(uint32_t rootKey, const std::string& valuePath, uint32_t& type, void* buffer,
                       uint32_t& size) const
{
    std::string keyPath, name;
    return KeyPath(valuePath, keyPath, name) &&
        mStore->ReadValue(static_cast<plat::RootKey>(rootKey), keyPath, name, type, buffer, size);
}

void AppSettings::Erase(const std::string& valuePath)
{
    std::string keyPath, name;
    if (KeyPath(valuePath, keyPath, name))
        mStore->EraseValue(plat::HKEY_CURRENT_USER, keyPath, name);
}

} // namespace Kivo
