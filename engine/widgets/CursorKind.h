#pragma once
// The cursor kinds the application shows; scripts and widgets pass the numbers.
#include <cstdint>

namespace Kivo {

enum class CursorKind : int32_t {
    Arrow = 0,
    Hand = 1,
    DraggingHand = 2,
    TextBeam = 3,
    No = 4,
    SizeAll = 5,
    SizeNESW = 6,
    SizeNS = 7,
    SizeNWSE = 8,
    SizeWE = 9,
    Wait = 10,
    None = 11,
    // Hidden as a system cursor; its custom image shows even while custom cursors are off.
    CustomOnly = 12,
    Count = 13,
};

} // namespace Kivo
