// PNG reading through the archive file functions and writing to disk, with libpng.
#include "engine/resources/ImageLib.h"

#include "engine/core/PakInterface.h"
#include "engine/resources/PictureReader.h"
#include "engine/resources/SafeFileWriter.h"

#include <png.h>

#include <memory>
#include <vector>

namespace ImageLib {
namespace {

// Error callback for libpng. It jumps back to the setjmp that is active in ReadHeader, Decode or
// Encode, so a broken file makes that call return false. The message is never shown.
void ErrorExit(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Warning callback: warnings are dropped.
void Silent(png_structp, png_const_charp) { }

// Read callback: the I/O pointer is the PFILE given to png_set_read_fn. A short read raises
// png_error, which ends in ErrorExit's jump.
void ReadData(png_structp png, png_bytep data, png_size_t length)
{
    auto* f = static_cast<PFILE*>(png_get_io_ptr(png));
    if (PakFRead(data, 1, length, f) != length)
        png_error(png, "Read Error");
}

// ReadHeader must run first on the same object, because it creates mPng and mInfo, which Decode
// then reuses.
class PngReader : public PictureReader {
public:
    explicit PngReader(PFILE* file) : mFile(file) { }
    ~PngReader() override
    {
        // Frees what ReadHeader created; the info struct is passed only when it was made.
        if (mPng)
            png_destroy_read_struct(&mPng, mInfo ? &mInfo : nullptr, nullptr);
    }

    bool ReadHeader(PictureHeader& header) override
    {
        mPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorExit, Silent);
        if (!mPng)
            return false;
        mInfo = png_create_info_struct(mPng);
        // Nonzero when a later libpng call in this function fails. Whatever was already created is
        // freed by the destructor.
        if (!mInfo || setjmp(png_jmpbuf(mPng)))
            return false;
        png_set_read_fn(mPng, mFile, ReadData);
        // The library's own size limit would refuse without saying why; ours is checked on the
        // header read.
        png_set_user_limits(mPng, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
        // Text, colour profiles and suggested palettes are never used, and compressed ones
        // could cost far more to inflate than the pixels: they are passed over unread.
        static const png_byte kUnused[] = "iCCP\0iTXt\0sPLT\0tEXt\0zTXt";
        // Each name is four letters plus a NUL, so five bytes. The literal is 24 characters plus
        // its terminator, 25 bytes, and 25 / 5 gives 5 names.
        png_set_keep_unknown_chunks(mPng, PNG_HANDLE_CHUNK_NEVER, kUnused, int(sizeof kUnused / 5));
        png_read_info(mPng, mInfo);
        // These sizes are what PictureRefusal judges before any image is allocated.
        header.width = png_get_image_width(mPng, mInfo);
        header.height = png_get_image_height(mPng, mInfo);
        return true;
    }

    bool Decode(Image& image, PictureHeader&) override
    {
        // A new jump target is needed here, because ReadHeader's setjmp frame has already
        // returned.
        if (setjmp(png_jmpbuf(mPng)))
            return false;
        // Together these transforms turn every colour type and depth into four 8-bit bytes per
        // pixel, in blue, green, red, alpha order, with alpha 0xFF where the file has none.
        png_set_expand(mPng);
        png_set_strip_16(mPng);
        png_set_filler(mPng, 0xFF, PNG_FILLER_AFTER);
        png_set_gray_to_rgb(mPng);
        png_set_bgr(mPng);
        png_set_interlace_handling(mPng);
        png_read_update_info(mPng, mInfo);
        // With width 100 a row must be 400 bytes. Any other result is refused before a row is
        // written into the image.
        if (png_get_rowbytes(mPng, mInfo) != size_t(image.mWidth) * 4)
            png_error(mPng, "Unsupported size");
        mRows.resize(size_t(image.mHeight));
        for (int y = 0; y < image.mHeight; ++y)
            mRows[size_t(y)] = reinterpret_cast<png_bytep>(image.mBits + size_t(y) * image.mWidth);
        png_read_image(mPng, mRows.data());
        // Reads the chunks after the pixel data, so an error there still fails the decode.
        png_read_end(mPng, nullptr);
        return true;
    }

private:
    PFILE* mFile;
    png_structp mPng = nullptr;
    png_infop mInfo = nullptr;
    // Kept as a member rather than a local, so that no destructor is skipped when libpng longjmps
    // out of Decode.
    std::vector<png_bytep> mRows;
};

// Holds Encode's row vector outside the function that calls setjmp.
struct PngWrite {
    FILE* file = nullptr;
    Image* image = nullptr;
    std::vector<png_bytep> rows;
};

bool Encode(PngWrite& ctx)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorExit, Silent);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // Any later libpng error lands here and frees both structs.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, ctx.file);
    Image* img = ctx.image;
    png_set_IHDR(png, info, png_uint_32(img->mWidth), png_uint_32(img->mHeight), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Declares 8 significant bits for red, green, blue and alpha, and 0 for gray.
    png_color_8 sig = {8, 8, 8, 0, 8};
    png_set_sBIT(png, info, &sig);
    png_write_info(png, info);
    // Set after the header is written: the image's bytes are in blue-first order and are swapped
    // to RGB as they are written.
    png_set_bgr(png);
    ctx.rows.resize(size_t(img->mHeight));
    for (int y = 0; y < img->mHeight; ++y)
        ctx.rows[size_t(y)] = reinterpret_cast<png_bytep>(img->mBits + size_t(y) * img->mWidth);
    png_write_image(png, ctx.rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

Image* ReadPNG(const std::string& fileName, std::string* refusal)
{
    return ReadPictureFile<PngReader>(fileName, refusal);
}

bool WritePNG(const std::string& fileName, Image* image)
{
    // Empty or missing images are refused before any file is opened.
    if (!image || !image->mBits || image->mWidth <= 0 || image->mHeight <= 0)
        return false;
    SafeFileWriter out(fileName);
    PngWrite ctx;
    ctx.file = out.File();
    ctx.image = image;
    // Commit runs only when the file opened and Encode succeeded.
    return ctx.file && Encode(ctx) && out.Commit();
}

} // namespace ImageLib
