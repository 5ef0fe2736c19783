#pragma once
// A decoded picture: what every image reader produces and every writer takes.
#include <cstdint>

namespace ImageLib {

class Image {
public:
    Image() = default;
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int mWidth = 0;
    int mHeight = 0;
    // mWidth x mHeight 0xAARRGGBB pixels, row by row from the top, freed on destruction
    // (allocated with new[]).
    uint32_t* mBits = nullptr;
};

// A new image of that size with zeroed pixels; null for a size that is empty or too large.
Image* NewImage(int64_t width, int64_t height);

} // namespace ImageLib
