/*
 * Allocates images for the readers. NewImage refuses a non-positive side or more than kMaxPixels
 * pixels, returns null instead of throwing when either allocation fails, and zero-fills the
 * pixels.
 */
#include "engine/resources/Image.h"

#include "engine/resources/PictureLimits.h"

#include <memory>
#include <new>

namespace ImageLib {

Image::~Image()
{
    delete[] mBits;
}

Image* NewImage(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0 || width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels)
        return nullptr;
    std::unique_ptr<Image> img(new (std::nothrow) Image);
    if (!img)
        return nullptr;
    img->mBits = new (std::nothrow) uint32_t[size_t(width * height)]();
    if (!img->mBits)
        return nullptr;
    img->mWidth = int(width);
    img->mHeight = int(height);
    return img.release();
}

} // namespace ImageLib
