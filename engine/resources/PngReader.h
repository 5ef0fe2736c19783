#pragma once
// PNG files, with libpng. Reading stops once the picture's last row is in: nothing after it in
// the file is read, so a file whose rows are whole reads alike however it goes on or ends.
#include "engine/resources/PictureReader.h"

#include <memory>
#include <string>

namespace ImageLib {

// The reader over a file already open, left where reading stopped.
std::unique_ptr<PictureReader> NewPngReader(PFILE* file);

// The picture in fileName (through the archive file functions); null when it cannot be
// decoded, with *refusal set (when given) when it was refused for what its headers declare.
Image* ReadPNG(const std::string& fileName, std::string* refusal = nullptr);

} // namespace ImageLib
