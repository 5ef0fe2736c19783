/*
 * Holds a row-major ARGB pixel grid that the 3D test fills before upload and later overwrites with
 * read-back pixels; comparisons measure RGB distance and ignore alpha.
 */
#include "engine/display/D3DTestImage.h"

#include <algorithm>

namespace Kivo {

void D3DTestImage::Resize(int width, int height)
{
    delete[] mPixels;
    mPixels = nullptr;
    mWidth = mHeight = 0;
    // Non-positive sizes leave the image empty with a null buffer; new pixels start at zero.
    if (width > 0 && height > 0) {
        mPixels = new uint32_t[size_t(width) * height]();
        mWidth = width;
        mHeight = height;
    }
}

void D3DTestImage::Fill(int x, int y, int width, int height, uint32_t color)
{
    // Clamps the rectangle to the image; parts outside it are skipped.
    for (int j = std::max(y, 0); j < std::min(y + height, mHeight); ++j)
        for (int i = std::max(x, 0); i < std::min(x + width, mWidth); ++i)
            mPixels[size_t(j) * mWidth + i] = color;
}

void D3DTestImage::FillStripes()
{
    for (int j = 0; j < mHeight; ++j)
        for (int i = 0; i < mWidth; ++i)
            mPixels[size_t(j) * mWidth + i] = (i & 1) ? 0xFFFFFFFF : 0xFF000000;
}

uint32_t D3DTestImage::SquaredDistance(uint32_t a, uint32_t b)
{
    uint32_t sum = 0;
    // Only blue, green and red count: each channel off by 16 gives 3 × 256 = 768, still within the
    // checks' tolerance.
    for (int shift = 0; shift < 24; shift += 8) {
        int d = int(a >> shift & 0xFF) - int(b >> shift & 0xFF);
        sum += uint32_t(d * d);
    }
    return sum;
}

bool D3DTestImage::CheckColor(uint32_t expected, int& count, int width, int height) const
{
    count = 0;
    bool uniform = true;
    width = std::min(width, mWidth);
    height = std::min(height, mHeight);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            uint32_t p = mPixels[size_t(j) * mWidth + i];
            if (SquaredDistance(p, expected) > 768)
                ++count;
            // Compares all 32 bits with the top-left pixel, so a close but dithered area is not
            // uniform.
            if (p != mPixels[0])
                uniform = false;
        }
    return uniform;
}

int D3DTestImage::CountStripeMismatches(int width, int height, int x, int y) const
{
    int count = 0;
    for (int j = y; j < std::min(y + height, mHeight); ++j)
        for (int i = x; i < std::min(x + width, mWidth); ++i) {
            // Column x expects black, then the colours alternate; the distance ignores the
            // expected values' zero alpha.
            uint32_t expected = ((i - x) & 1) ? 0xFFFFFF : 0x000000;
            if (SquaredDistance(mPixels[size_t(j) * mWidth + i], expected) > 768)
                ++count;
        }
    return count;
}

} // namespace Kivo
