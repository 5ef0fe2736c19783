#pragma once
// JPEG files, with libjpeg (our own source manager over the open file).
#include "engine/resources/PictureReader.h"

#include <string>

namespace ImageLib {

// The picture in fileName (through the archive file functions); null when it cannot be
// decoded, with *refusal set (when given) when it was refused for what its headers declare.
Image* ReadJPEG(const std::string& fileName, std::string* refusal = nullptr);

} // namespace ImageLib
