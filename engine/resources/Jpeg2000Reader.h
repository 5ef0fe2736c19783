#pragma once
// JPEG 2000 codestreams and files, with the platform's decoder.
#include "engine/resources/PictureReader.h"

#include <string>

namespace ImageLib {

// The picture in fileName (through the archive file functions); null when it cannot be
// decoded, with *refusal set (when given) when it was refused for what its headers declare.
Image* ReadJPEG2000(const std::string& fileName, std::string* refusal = nullptr);

// The decoder is linked in; these only switch its use on and off (off, ReadJPEG2000 reads
// nothing).
void LoadJ2kCodec();
void FreeJ2kCodec();

} // namespace ImageLib
