#pragma once
// TGA files: 32-bit uncompressed true colour with 8 alpha bits, first row at the top.
#include "engine/resources/PictureReader.h"

#include <string>

namespace ImageLib {

// The picture in fileName (through the archive file functions); null when it cannot be
// decoded, with *refusal set (when given) when it was refused for what its headers declare.
Image* ReadTGA(const std::string& fileName, std::string* refusal = nullptr);

} // namespace ImageLib
