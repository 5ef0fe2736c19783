#pragma once
// The application's settings in the registry store: values below
// HKEY_CURRENT_USER\SOFTWARE\<registry key>, where a value path may name a subkey before its last
// '\'. This is the store itself, with no demo records; the application records and replays the
// reads and writes it makes through here.
#include <cstdint>
#include <memory>
#include <string>

namespace plat {
class RegistryStore;
}

namespace Kivo {

class AppSettings {
public:
    // registryKey is the application's own field, read at each access: the game may set it
    // until the settings are first read.
    explicit AppSettings(const std::string& registryKey);
    ~AppSettings();
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    // The key path of a value path and the value's name; false while no registry key is set.
    bool KeyPath(const std::string& valuePath, std::string& keyPath, std::string& valueName) const;

    // True only when the value was stored.
    bool Write(const std::string& valuePath, uint32_t type, const void* data, uint32_t size);
    // True with the stored type and length when the value exists and fits size.
    bool Read(uint32_t rootKey, const std::string& valuePath, uint32_t& type, void* buffer, uint32_t& size) const;
    void Erase(const std::string& valuePath);

    plat::RegistryStore* Store() { return mStore.get(); }

private:
    const std::string& mRegistryKey;
    std::unique_ptr<plat::RegistryStore> mStore;
};

} // namespace Kivo
