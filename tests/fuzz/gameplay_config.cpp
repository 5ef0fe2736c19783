// Level tables are data files: any bytes either load as rows of the configured width or fail
// with one of the reader's texts.
#include "game/core/CGameplayConfig.h"

#include "framework/gui/DataFileError.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kx::CGameplayConfig config(6);
    try {
        config.LoadConfigText(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const zr::gui::DataFileError&) {
    }
    for (unsigned i = 0; i < config.EnumConfigs(); ++i)
        if (config.GetConfig(i)->Columns() != 6)
            __builtin_trap();
    return 0;
}
