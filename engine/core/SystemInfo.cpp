/*
 * Fixed answers to the system-version tests; DirectX result names come from the platform layer.
 */
#include "engine/core/SystemInfo.h"

#include "platform/dx/DxResult.h"

namespace Kivo {

bool IsWindows9x()
{
    return false;
}

bool IsWindows2000OrLater()
{
    return true;
}

std::string DirectXErrorName(int32_t hr)
{
    return plat::DirectXErrorName(hr);
}

} // namespace Kivo
