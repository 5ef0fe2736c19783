#include "engine/resources/ImageLib.h"

namespace ImageLib {

Image::~Image()
{
    delete[] mBits;
}

Image* LoadImageFile(const std::string& /*fileName*/, bool /*lookForAlphaImage*/)
{
    return nullptr;
}

bool WritePNG(const std::string& /*fileName*/, Image* /*image*/)
{
    return false;
}

bool WriteJPEG(const std::string& /*fileName*/, Image* /*image*/)
{
    return false;
}

void LoadJ2kCodec() {}

void FreeJ2kCodec() {}

} // namespace ImageLib
