/*
 * Defines the shared white and black constants and unpacks packed colours; 0x00FF8000 gives red
 * 255, green 128, blue 0 and alpha 255.
 */
#include "engine/graphics/Color.h"

namespace Kivo {

const Color Color::White(255, 255, 255, 255);
const Color Color::Black(0, 0, 0, 255);

Color::Color(uint32_t packed)
    : mRed(int32_t((packed >> 16) & 0xFF)), mGreen(int32_t((packed >> 8) & 0xFF)), mBlue(int32_t(packed & 0xFF)),
      mAlpha(int32_t(packed >> 24))
{
    if (mAlpha == 0)
        mAlpha = 255;
}

} // namespace Kivo
