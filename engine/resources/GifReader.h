#pragma once
// GIF files: the first image of the file, with its transparent colour.
#include "engine/resources/PictureReader.h"

#include <string>

namespace ImageLib {

// The picture in fileName (through the archive file functions); null when it cannot be
// decoded, with *refusal set (when given) when it was refused for what its headers declare.
Image* ReadGIF(const std::string& fileName, std::string* refusal = nullptr);

} // namespace ImageLib
