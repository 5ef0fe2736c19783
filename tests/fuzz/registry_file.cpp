// The registry's key-file reader on arbitrary bytes: never a crash, and whatever it accepts
// writes back to the same bytes.
#include "platform/registry/RegistryStore.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<plat::RegistryValue> values;
    if (!plat::RegistryStore::ParseKeyFile(data, size, values))
        return 0;
    std::string again = plat::RegistryStore::SerializeKeyFile(values);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0)
        std::abort();
    return 0;
}
