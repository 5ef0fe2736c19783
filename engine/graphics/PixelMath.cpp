/*
 * Fills both blend lookup tables once, on the first call to Tables, and shares that instance from
 * then on.
 */
#include "engine/graphics/PixelMath.h"

namespace Kivo {
namespace PixelMath {

BlendTables::BlendTables()
{
    for (uint32_t da = 0; da < 256; ++da)
        for (uint32_t k = 0; k < 256; ++k)
            alpha[da][k] = uint8_t(da + (255 - da) * k / 255);
    for (uint32_t k = 0; k < 256; ++k)
        for (uint32_t a = 0; a < 256; ++a)
            weight[k][a] = (a == 0 || a < k) ? 0 : uint8_t(255 * k / a);
}

const BlendTables& Tables()
{
    static const BlendTables tables;
    return tables;
}

} // namespace PixelMath
} // namespace Kivo
