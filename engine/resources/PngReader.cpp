#include "engine/resources/PngReader.h"

#include <png.h>

#include <memory>
#include <vector>

namespace ImageLib {
namespace {

void ErrorExit(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void Silent(png_structp, png_const_charp) { }

void ReadData(png_structp png, png_bytep data, png_size_t length)
{
    auto* f = static_cast<PFILE*>(png_get_io_ptr(png));
    if (PakFRead(data, 1, length, f) != length)
        png_error(png, "Read Error");
}

class PngReader : public PictureReader {
public:
    explicit PngReader(PFILE* file) : mFile(file) { }
    ~PngReader() override
    {
        if (mPng)
            png_destroy_read_struct(&mPng, mInfo ? &mInfo : nullptr, nullptr);
    }

    bool ReadHeader(PictureHeader& header) override
    {
        mPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorExit, Silent);
        if (!mPng)
            return false;
        mInfo = png_create_info_struct(mPng);
        if (!mInfo || setjmp(png_jmpbuf(mPng)))
            return false;
        png_set_read_fn(mPng, mFile, ReadData);
        // The library's own size limit would refuse without saying why; ours is checked on the
        // header read.
        png_set_user_limits(mPng, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
        // Text, colour profiles and suggested palettes are never used, and compressed ones
        // could cost far more to inflate than the pixels: they are passed over unread.
        static const png_byte kUnused[] = "iCCP\0iTXt\0sPLT\0tEXt\0zTXt";
        png_set_keep_unknown_chunks(mPng, PNG_HANDLE_CHUNK_NEVER, kUnused, int(sizeof kUnused / 5));
        png_read_info(mPng, mInfo);
        header.width = png_get_image_width(mPng, mInfo);
        header.height = png_get_image_height(mPng, mInfo);
        return true;
    }

    bool Decode(Image& image, PictureHeader&) override
    {
        if (setjmp(png_jmpbuf(mPng)))
            return false;
        png_set_expand(mPng);
        png_set_strip_16(mPng);
        png_set_filler(mPng, 0xFF, PNG_FILLER_AFTER);
        png_set_gray_to_rgb(mPng);
        png_set_bgr(mPng);
        png_set_interlace_handling(mPng);
        png_read_update_info(mPng, mInfo);
        if (png_get_rowbytes(mPng, mInfo) != size_t(image.mWidth) * 4)
            png_error(mPng, "Unsupported size");
        mRows.resize(size_t(image.mHeight));
        for (int y = 0; y < image.mHeight; ++y)
            mRows[size_t(y)] = reinterpret_cast<png_bytep>(image.mBits + size_t(y) * image.mWidth);
        png_read_image(mPng, mRows.data());
        png_read_end(mPng, nullptr);
        return true;
    }

private:
    PFILE* mFile;
    png_structp mPng = nullptr;
    png_infop mInfo = nullptr;
    std::vector<png_bytep> mRows;
};

} // namespace

Image* ReadPNG(const std::string& fileName, std::string* refusal)
{
    return ReadPictureFile<PngReader>(fileName, refusal);
}

} // namespace ImageLib
