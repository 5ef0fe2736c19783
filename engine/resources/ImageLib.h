#pragma once
// Image files: loading a picture by name with any of the readers (through the archive file
// functions, so archived and loose images load alike), with the merging of a separate "_" alpha
// file into a colour image. Each reader and writer has its own file; all are reached from here.
#include "engine/resources/GifReader.h"
#include "engine/resources/Image.h"
#include "engine/resources/Jpeg2000Reader.h"
#include "engine/resources/JpegReader.h"
#include "engine/resources/JpegWriter.h"
#include "engine/resources/PictureLimits.h"
#include "engine/resources/PngReader.h"
#include "engine/resources/PngWriter.h"
#include "engine/resources/TgaReader.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace ImageLib {

// The colour given to an image that exists only as an alpha file (RGB, default white).
extern std::atomic<uint32_t> AlphaOnlyColour;

// Tries ".tga", ".jpg", ".png", ".gif", ".j2k", ".jp2" when the name has no extension
// (else only the reader of its extension); with lookForAlphaImage, merges the blue channel
// of "folder\_name" (or "name_") as alpha. The caller owns the result; null when nothing
// could be decoded, and then *refusal (when given) tells why a picture was refused for what
// it declares (empty when that was not the cause).
Image* LoadImageFile(const std::string& fileName, bool lookForAlphaImage, std::string* refusal = nullptr);

} // namespace ImageLib
