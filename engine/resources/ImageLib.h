#pragma once
// Image file readers and writers.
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
    // mWidth x mHeight ARGB pixels, freed on destruction (allocated with new[]).
    uint32_t* mBits = nullptr;
};

// The caller owns the result; null when nothing could be decoded.
Image* LoadImageFile(const std::string& fileName, bool lookForAlphaImage);
bool WritePNG(const std::string& fileName, Image* image);
bool WriteJPEG(const std::string& fileName, Image* image);
void LoadJ2kCodec();
void FreeJ2kCodec();

} // namespace ImageLib
