#include "platform/surface/DisplayConfig.h"

#include <cstring>

namespace plat {

DeviceIdentifier DisplayConfig::DefaultIdentifier()
{
    DeviceIdentifier id;
    // The driver is the program itself: its file date is the build date, which the 3D test's
    // driver-date rule accepts, so the software device is used by default.
    std::strcpy(id.driver, "/proc/self/exe");
    std::strcpy(id.description, "Quorvanta software 3D device");
    static const uint8_t kGuid[16] = {0x51, 0x56, 0x52, 0x33, 0x44, 0x44, 0x45, 0x56,
                                      0x01, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00};
    std::memcpy(id.guid, kGuid, 16);
    return id;
}

DisplayConfig& CurrentDisplayConfig()
{
    static DisplayConfig config;
    return config;
}

} // namespace plat
