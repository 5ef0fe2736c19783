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
// A picture within the size limits may still be coded so that decoding it costs far more than
// its pixels: these bound such codings, each well past what an ordinary encoder writes.
// JPEG 2000: more decomposition levels than halve the largest side to one pixel add nothing.
constexpr int kMaxPictureLevels = 12;
// JPEG 2000 quality layers (encoders write one or a few, rarely a few dozen).
constexpr int kMaxPictureLayers = 64;
// JPEG 2000: code blocks and precincts of every band, resolution, channel and tile; each costs
// the decoder memory and time whatever the data holds, so a picture may have no more than
// CodeBlockLimit allows for its size, and never more than this. The largest picture with four
// channels has about 16,000 in the usual code blocks of 64 x 64 pixels, and about 350,000 in
// code blocks of 16 x 16 in the most tiles; code blocks of 4 x 4, or precincts of 2 x 2 pixels,
// on a picture of 1024 pixels a side have millions.
constexpr int64_t kMaxPictureCodeBlocks = int64_t(1) << 19;
// What CodeBlockLimit allows each channel: one for every 32 pixels (code blocks of 8 x 8 pixels,
// an eighth of the usual side, and their precincts pass), and in each tile as many as the bands
// of the most levels make however small it is.
constexpr int64_t kPixelsPerCodeBlock = 32;
constexpr int64_t kCodeBlocksPerTile = 100;
// JPEG: scans, each a pass over the picture's coefficients. A progressive encoder writes about
// ten (eighteen for four channels).
constexpr int kMaxPictureScans = 100;

// What a picture file declares before its pixels: the readers fill it from the headers alone
// and may not decode until PictureRefusal has accepted it. A reader leaves what its format
// cannot declare at these values.
struct PictureHeader {
    int64_t width = 0;
    int64_t height = 0;
    int64_t tiles = 1;
    int64_t channels = 1;
    int64_t levels = 0;
    int64_t layers = 1;
    int64_t codeBlocks = 0;
    int64_t scans = 1;
};

// The most code blocks and precincts a picture of the header's size, tiles and channels may have.
int64_t CodeBlockLimit(const PictureHeader& header);

// Why the picture fileName declares is refused, naming the file and the limit; empty when it
// is within the limits above.
std::string PictureRefusal(const std::string& fileName, const PictureHeader& header);

// The colour given to an image that exists only as an alpha file (RGB, default white).
extern std::atomic<uint32_t> AlphaOnlyColour;

// Tries ".tga", ".jpg", ".png", ".gif", ".j2k", ".jp2" when the name has no extension
// (else only the reader of its extension); with lookForAlphaImage, merges the blue channel
// of "folder\_name" (or "name_") as alpha. The caller owns the result; null when nothing
// could be decoded, and then *refusal (when given) tells why a picture was refused for what
// it declares (empty when that was not the cause).
Image* LoadImageFile(const std::string& fileName, bool lookForAlphaImage, std::string* refusal = nullptr);

// Each reader: null when the file cannot be decoded, with *refusal set (when given) when the
// picture was refused for what its headers declare.
Image* ReadTGA(const std::string& fileName, std::string* refusal = nullptr);
Image* ReadJPEG(const std::string& fileName, std::string* refusal = nullptr);
Image* ReadPNG(const std::string& fileName, std::string* refusal = nullptr);
Image* ReadGIF(const std::string& fileName, std::string* refusal = nullptr);
Image* ReadJPEG2000(const std::string& fileName, std::string* refusal = nullptr);

// Both write a plain disk file (through a temporary file, renamed when complete).
bool WritePNG(const std::string& fileName, Image* image);
// Red, green and blue only, baseline, quality 80.
bool WriteJPEG(const std::string& fileName, Image* image);

// The JPEG 2000 decoder is linked in; these only switch its use on and off.
void LoadJ2kCodec();
void FreeJ2kCodec();

// A new image of that size with zeroed pixels; null for a size that is empty or too large.
Image* NewImage(int64_t width, int64_t height);

} // namespace ImageLib
