#pragma once
// Colour of four integer channels; nothing clamps them, callers keep them in 0..255.
#include <cstdint>

namespace Kivo {

class Color {
public:
    int32_t mRed = 0;
    int32_t mGreen = 0;
    int32_t mBlue = 0;
    int32_t mAlpha = 255;

    static const Color White;
    static const Color Black;

    Color() = default;
    Color(int32_t red, int32_t green, int32_t blue) : mRed(red), mGreen(green), mBlue(blue) { }
    Color(int32_t red, int32_t green, int32_t blue, int32_t alpha)
        : mRed(red), mGreen(green), mBlue(blue), mAlpha(alpha)
    {
    }
    // Packed 0xAARRGGBB; an alpha byte of 0 reads as opaque, so a packed value is never invisible.
    Color(uint32_t packed);

    // The red, green and blue of another colour, made opaque.
    static Color Opaque(const Color& other) { return Color(other.mRed, other.mGreen, other.mBlue, 255); }

    uint32_t ToInt() const
    {
        return (uint32_t(mAlpha) << 24) | (uint32_t(mRed) << 16) | (uint32_t(mGreen) << 8) | uint32_t(mBlue);
    }

    bool operator==(const Color& o) const
    {
        return mRed == o.mRed && mGreen == o.mGreen && mBlue == o.mBlue && mAlpha == o.mAlpha;
    }
    bool operator!=(const Color& o) const { return !(*this == o); }
};

} // namespace Kivo
