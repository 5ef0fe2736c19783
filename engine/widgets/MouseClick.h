#pragma once
// The click codes the widget tree passes with every press and release, and the bits of the
// buttons held.
#include <cstdint>

namespace Kivo {

enum class MouseClick : int {
    Left = 1,
    LeftDouble = 2,
    Right = -1,
    RightDouble = -2,
    Middle = 3,
};

enum MouseButtonBit : uint32_t { kLeftButtonBit = 1, kRightButtonBit = 2, kMiddleButtonBit = 4 };

} // namespace Kivo
