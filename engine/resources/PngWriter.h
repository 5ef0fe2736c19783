#pragma once
// PNG files written with libpng.
#include "engine/resources/Image.h"

#include <string>

namespace ImageLib {

// Writes the image, with its alpha, to a plain disk file (through a temporary file, renamed
// when complete).
bool WritePNG(const std::string& fileName, Image* image);

} // namespace ImageLib
