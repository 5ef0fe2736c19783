#pragma once
// The one path of every image reader: the headers first, checked against the picture limits,
// then the pixels, into an image allocated only once the headers are accepted.
#include "engine/core/PakInterface.h"
#include "engine/resources/Image.h"
#include "engine/resources/PictureLimits.h"

#include <memory>
#include <string>

namespace ImageLib {

class PictureReader {
public:
    virtual ~PictureReader() = default;
    // Fills header from the file's headers alone; false when the file is not a picture this
    // reader decodes (what it filled in is still judged).
    virtual bool ReadHeader(PictureHeader& header) = 0;
    // Decodes the pixels into image, of the header's width and height. A reader that finds
    // while decoding more than its header declared (a JPEG's scans) raises it in header and
    // returns false.
    virtual bool Decode(Image& image, PictureHeader& header) = 0;
};

// A reader of one format over an open file, which it does not close.
using PictureReaderMaker = std::unique_ptr<PictureReader> (*)(PFILE* file);

// The picture reader decodes, or null; *refusal (when given) tells why when the picture was
// refused for what it declares.
Image* ReadPicture(const std::string& fileName, PictureReader& reader, std::string* refusal);

// Opens fileName (through the archive file functions) and reads it through a reader made on
// the open file, closed before the picture is returned.
Image* ReadPictureFile(const std::string& fileName, PictureReaderMaker makeReader, std::string* refusal);

template <class Reader> Image* ReadPictureFile(const std::string& fileName, std::string* refusal)
{
    return ReadPictureFile(
        fileName, [](PFILE* file) -> std::unique_ptr<PictureReader> { return std::make_unique<Reader>(file); },
        refusal);
}

} // namespace ImageLib
