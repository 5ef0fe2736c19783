#pragma once
// JPEG files written with libjpeg.
#include "engine/resources/Image.h"

#include <string>

namespace ImageLib {

// Writes the image's red, green and blue (baseline, quality 80) to a plain disk file (through a
// temporary file, renamed when complete).
bool WriteJPEG(const std::string& fileName, Image* image);

} // namespace ImageLib
