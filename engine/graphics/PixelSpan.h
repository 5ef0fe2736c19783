#pragma once
#include <cstdint>

namespace Kivo {

// Horizontal run of pixels (mX .. mX + mWidth - 1, mY).
struct PixelSpan {
    int32_t mY;
    int32_t mX;
    int32_t mWidth;
};

} // namespace Kivo
