/*
 * Encodes an in-memory image as an 8-bit RGBA PNG with libpng, writing into the file
 * SafeFileWriter opens and committing it only once encoding has finished. A libpng error jumps
 * back into Encode through ErrorExit and makes it return false; warnings are dropped by Silent.
 */
#include "engine/resources/PngWriter.h"

#include "engine/resources/SafeFileWriter.h"

#include <png.h>

#include <vector>

namespace ImageLib {
namespace {

void ErrorExit(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void Silent(png_structp, png_const_charp) { }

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
    // Any libpng error after this point longjmps back here with a nonzero result, so both
    // structures are destroyed and false is returned.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, ctx.file);
    Image* img = ctx.image;
    png_set_IHDR(png, info, png_uint_32(img->mWidth), png_uint_32(img->mHeight), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Significant bits are 8 for red, green, blue and alpha; gray stays 0 because the RGBA colour
    // type has no gray channel.
    png_color_8 sig = {8, 8, 8, 0, 8};
    png_set_sBIT(png, info, &sig);
    png_write_info(png, info);
    // The pixels are held blue first, like the reader's output, so libpng swaps them as it writes;
    // this is set after the header has gone out.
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

bool WritePNG(const std::string& fileName, Image* image)
{
    if (!image || !image->mBits || image->mWidth <= 0 || image->mHeight <= 0)
        return false;
    SafeFileWriter out(fileName);
    PngWrite ctx;
    ctx.file = out.File();
    ctx.image = image;
    // Commit is reached only when the file opened and Encode returned true.
    return ctx.file && Encode(ctx) && out.Commit();
}

} // namespace ImageLib
