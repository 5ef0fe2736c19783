#include "engine/resources/PictureReader.h"

#include <memory>

namespace ImageLib {

Image* ReadPicture(const std::string& fileName, PictureReader& reader, std::string* refusal)
{
    PictureHeader header;
    // What the header declared is judged even when the reader cannot go on: a picture too
    // large for its file is refused for its size.
    const bool decodable = reader.ReadHeader(header);
    std::string why = PictureRefusal(fileName, header);
    std::unique_ptr<Image> image(decodable && why.empty() ? NewImage(header.width, header.height) : nullptr);
    if (image && !reader.Decode(*image, header)) {
        image.reset();
        why = PictureRefusal(fileName, header);
    }
    if (refusal && !why.empty())
        *refusal = why;
    return image.release();
}

Image* ReadPictureFile(const std::string& fileName, PictureReaderMaker makeReader, std::string* refusal)
{
    PFILE* file = PakFOpen(fileName.c_str(), "rb");
    if (!file)
        return nullptr;
    Image* image;
    {
        std::unique_ptr<PictureReader> reader = makeReader(file);
        image = ReadPicture(fileName, *reader, refusal);
    }
    PakFClose(file);
    return image;
}

} // namespace ImageLib
