#pragma once
// PNG files, with libpng.
#include "engine/resources/PictureReader.h"

#include <string>

namespace ImageLib {

// The picture in fileName (through the archive file functions); null when it cannot be
// decoded, with *refusal set (when given) when it was refused for what its headers declare.
Image* ReadPNG(const std::string& fileName, std::string* refusal = nullptr);

} // namespace ImageLib
