#pragma once
// What the engine reports of the system it runs on.
#include <cstdint>
#include <string>

namespace Kivo {

// The system version tests callers make; this platform is neither of the old 9x family nor
// older than 2000.
bool IsWindows9x();
bool IsWindows2000OrLater();

// Symbolic name of a DirectX result, or its value in lower-case hexadecimal.
std::string DirectXErrorName(int32_t hr);

} // namespace Kivo
