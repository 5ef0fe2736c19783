#include "engine/resources/TgaReader.h"

#include "engine/resources/PakReader.h"

namespace ImageLib {
namespace {

class TgaReader : public PictureReader {
public:
    explicit TgaReader(PFILE* file) : mFile(file), mIn(file) { }

    bool ReadHeader(PictureHeader& header) override
    {
        uint8_t h[18];
        if (!mIn.Read(h, sizeof h))
            return false;
        header.width = h[12] | h[13] << 8;
        header.height = h[14] | h[15] << 8;
        mIdLength = h[0];
        // Only 32-bit uncompressed true-colour with 8 alpha bits, first row at the top; a
        // run-length file would be misread as raw pixels.
        if (h[16] != 32 || h[17] != 0x28 || (h[2] & 8))
            return false;
        // A file too short for its pixels is refused before allocating for them.
        long pos = PakFTell(mFile);
        PakFSeek(mFile, 0, SEEK_END);
        long size = PakFTell(mFile);
        PakFSeek(mFile, pos, SEEK_SET);
        return size >= 18 + mIdLength + header.width * header.height * 4;
    }

    bool Decode(Image& image, PictureHeader&) override
    {
        return mIn.Skip(size_t(mIdLength)) && mIn.Read(image.mBits, size_t(image.mWidth) * image.mHeight * 4);
    }

private:
    PFILE* mFile;
    PakReader mIn;
    int mIdLength = 0;
};

} // namespace

Image* ReadTGA(const std::string& fileName, std::string* refusal)
{
    return ReadPictureFile<TgaReader>(fileName, refusal);
}

} // namespace ImageLib
