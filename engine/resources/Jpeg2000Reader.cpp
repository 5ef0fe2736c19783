/*
 * Reads JPEG 2000 pictures through the platform decoder, giving it the open archive file as its
 * byte source. ReadJPEG2000 uses the shared header-then-decode path only while a flag is on.
 * LoadJ2kCodec sets that flag from whether the platform reports the decoder available, and
 * FreeJ2kCodec clears it. The source measures the file once, when it is built, by seeking to the
 * end and back to the start.
 */
#include "engine/resources/Jpeg2000Reader.h"

#include "platform/image/Jpeg2000Decoder.h"

#include <atomic>

namespace ImageLib {
namespace {

// Atomic, so the flag can be switched and read on different threads without a data race.
std::atomic<bool> sJ2kLoaded{false};

class PakJ2kSource : public plat::Jpeg2000Source {
public:
    explicit PakJ2kSource(PFILE* f) : mFile(f)
    {
        PakFSeek(f, 0, SEEK_END);
        long n = PakFTell(f);
        // A negative tell gives size 0, after which Seek accepts only position 0.
        mSize = n > 0 ? uint64_t(n) : 0;
        PakFSeek(f, 0, SEEK_SET);
    }
    size_t Read(void* buffer, size_t size) override { return PakFRead(buffer, 1, size, mFile); }
    bool Seek(uint64_t position) override
    {
        // A position equal to the size, the end of the file, is allowed; anything past it is
        // refused.
        return position <= mSize && PakFSeek(mFile, long(position), SEEK_SET) == 0;
    }
    uint64_t Size() override { return mSize; }

private:
    PFILE* mFile;
    uint64_t mSize = 0;
};

class Jpeg2000Reader : public PictureReader {
public:
    explicit Jpeg2000Reader(PFILE* file) : mSource(file) { }

    bool ReadHeader(PictureHeader& header) override
    {
        // What the decoder allocates follows what the headers declare, from the first marker on.
        return plat::ReadJpeg2000Header(mSource, header);
    }

    // The header accepted is the one the decoder holds the picture to.
    bool Decode(Image& image, PictureHeader& header) override
    {
        return plat::DecodeJpeg2000(mSource, header, image.mBits);
    }

private:
    PakJ2kSource mSource;
};

} // namespace

Image* ReadJPEG2000(const std::string& fileName, std::string* refusal)
{
    // With the codec off, no file is opened and the refusal text is left untouched.
    if (!sJ2kLoaded)
        return nullptr;
    return ReadPictureFile<Jpeg2000Reader>(fileName, refusal);
}

void LoadJ2kCodec()
{
    sJ2kLoaded = plat::Jpeg2000Available();
}

void FreeJ2kCodec()
{
    sJ2kLoaded = false;
}

} // namespace ImageLib
