#pragma once
// Image files: TGA, JPEG, PNG, GIF and JPEG 2000 readers (through the archive file
// functions, so archived and loose images load alike), PNG and JPEG writers (plain disk
// files), and the merging of a separate "_" alpha file into a colour image.
#include <atomic>
#include <cstdint>
#include <string>

namespace ImageLib {

class Image {
public:
    Image() = default;
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int mWidth = 0;
    int mHeight = 0;
    // mWidth x mHeight 0xAARRGGBB pixels, row by row from the top, freed on destruction
    // (allocated with new[]).
    uint32_t* mBits = nullptr;
};

// The largest picture a reader accepts, a few times any screen the game draws on. A file
// declaring more is refused from its header, before it is decoded: what a decoder allocates
// follows what the header declares, not the file's size.
constexpr int kMaxPictureSide = 4096;
constexpr int64_t kMaxPixels = int64_t(kMaxPictureSide) * kMaxPictureSide;
// Tiles of 128 x 128 pixels on the largest picture; each declared tile costs the decoder
// memory and time, whatever its size.
constexpr int64_t kMaxPictureTiles = (kMaxPictureSide / 128) * (kMaxPictureSide / 128);
// Red, green, blue and alpha.
constexpr int kMaxPictureChannels = 4;

// The colour given to an image that exists only as an alpha file (RGB, default white).
extern std::atomic<uint32_t> AlphaOnlyColour;

// Tries ".tga", ".jpg", ".png", ".gif", ".j2k", ".jp2" when the name has no extension
// (else only the reader of its extension); with lookForAlphaImage, merges the blue channel
// of "folder\_name" (or "name_") as alpha. The caller owns the result; null when nothing
// could be decoded.
Image* LoadImageFile(const std::string& fileName, bool lookForAlphaImage);

Image* ReadTGA(const std::string& fileName);
Image* ReadJPEG(const std::string& fileName);
Image* ReadPNG(const std::string& fileName);
Image* ReadGIF(const std::string& fileName);
Image* ReadJPEG2000(const std::string& fileName);

// Both write a plain disk file (through a temporary file, renamed when complete).
bool WritePNG(const std::string& fileName, Image* image);
// Red, green and blue only, baseline, quality 80.
bool WriteJPEG(const std::string& fileName, Image* image);

// The JPEG 2000 decoder is linked in; these only switch its use on and off.
void LoadJ2kCodec();
void FreeJ2kCodec();

// A new image of that size with zeroed pixels; null for a size that is empty or too large.
Image* NewImage(int64_t width, int64_t height);

// For the readers: whether the picture fileName declares is within the limits above. When it
// is not, the reason, naming the file and the limit, is kept for TakeRefusal.
bool WithinPictureLimits(const std::string& fileName, int64_t width, int64_t height, int64_t tiles = 1,
                         int64_t channels = 1);

// Why the last picture refused on this thread was refused (its declared size, tiles or
// channels past the limits above), and forgets it; empty when none was. LoadImageFile forgets
// it when it starts and when it returns an image, so after a null result it tells whether the
// size was the cause.
std::string TakeRefusal();

} // namespace ImageLib
