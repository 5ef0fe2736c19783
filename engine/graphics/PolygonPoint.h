#pragma once
#include <cstdint>

namespace Kivo {

// Corner of a polygon for Image::FillPolygon.
struct PolygonPoint {
    int32_t mX;
    int32_t mY;
};

} // namespace Kivo
