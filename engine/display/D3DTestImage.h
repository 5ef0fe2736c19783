#pragma once
// A plain ARGB picture for the 3D capability test: what it uploads and what it reads back.
#include <cstdint>

namespace Kivo {

class D3DTestImage {
public:
    D3DTestImage() = default;
    D3DTestImage(int width, int height) { Resize(width, height); }
    D3DTestImage(const D3DTestImage&) = delete;
    D3DTestImage& operator=(const D3DTestImage&) = delete;
    virtual ~D3DTestImage() { delete[] mPixels; }

    void Resize(int width, int height);
    void Fill(int x, int y, int width, int height, uint32_t color);
    void FillStripes();
    // Counts pixels of the top-left area farther than 768 (squared) from the expected colour;
    // true when every pixel equals the first in all 32 bits.
    bool CheckColor(uint32_t expected, int& count, int width, int height) const;
    int CountStripeMismatches(int width, int height, int x, int y) const;
    static uint32_t SquaredDistance(uint32_t a, uint32_t b);

    uint32_t* mPixels = nullptr;
    int32_t mWidth = 0, mHeight = 0;
};

} // namespace Kivo
