#pragma once
// Pictures the tests write: small fixtures through the engine's own PNG writer, and frames left
// in the test output folder for people to look at. For the engine's tests and those above it.
#include "engine/resources/ImageLib.h"

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qvtest {

// w x h pixels (0xAARRGGBB) coloured by pixel(x, y).
inline bool WritePng(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& pixel)
{
    std::unique_ptr<ImageLib::Image> img(ImageLib::NewImage(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img->mBits[y * w + x] = pixel(x, y);
    return ImageLib::WritePNG(path, img.get());
}

// Rows of w pixels as they are; opaque gives every pixel full alpha (a frame of a display whose
// top byte means nothing).
inline bool WritePng(const std::string& path, const uint32_t* pixels, int w, int h, bool opaque = false)
{
    return WritePng(path, w, h, [&](int x, int y) {
        uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
        return opaque ? p | 0xFF000000u : p;
    });
}

// A picture for people to look at, named name in the test output folder.
inline bool WriteOutputPicture(const std::string& name, const uint32_t* pixels, int w, int h, bool opaque = false)
{
    ::mkdir(QV_TEST_OUTPUT_DIR, 0755);
    return WritePng(std::string(QV_TEST_OUTPUT_DIR) + "/" + name, pixels, w, h, opaque);
}

} // namespace qvtest
