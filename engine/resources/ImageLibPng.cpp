// PNG reading through the archive file functions and writing to disk, with libpng.
#include "engine/resources/ImageLib.h"

#include "engine/core/PakInterface.h"
#include "engine/resources/SafeFileWriter.h"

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

// Everything that must outlive a long jump out of the library lives here, outside the
// function that calls setjmp.
struct PngRead {
    std::string fileName;
    PFILE* file = nullptr;
    std::unique_ptr<Image> image;
    std::vector<png_bytep> rows;
};

bool Decode(PngRead& ctx)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorExit, Silent);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, ctx.file, ReadData);
    // The library's own size limit would refuse without saying why; ours is checked below.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    if (!WithinPictureLimits(ctx.fileName, width, height))
        png_error(png, "Too large");
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    ctx.image.reset(NewImage(width, height));
    if (!ctx.image || png_get_rowbytes(png, info) != size_t(width) * 4)
        png_error(png, "Unsupported size");
    ctx.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        ctx.rows[y] = reinterpret_cast<png_bytep>(ctx.image->mBits + size_t(y) * width);
    png_read_image(png, ctx.rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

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
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, ctx.file);
    Image* img = ctx.image;
    png_set_IHDR(png, info, png_uint_32(img->mWidth), png_uint_32(img->mHeight), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color_8 sig = {8, 8, 8, 0, 8};
    png_set_sBIT(png, info, &sig);
    png_write_info(png, info);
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

Image* ReadPNG(const std::string& fileName)
{
    PngRead ctx;
    ctx.fileName = fileName;
    ctx.file = PakFOpen(fileName.c_str(), "rb");
    if (!ctx.file)
        return nullptr;
    bool ok = Decode(ctx);
    PakFClose(ctx.file);
    return ok ? ctx.image.release() : nullptr;
}

bool WritePNG(const std::string& fileName, Image* image)
{
    if (!image || !image->mBits || image->mWidth <= 0 || image->mHeight <= 0)
        return false;
    SafeFileWriter out(fileName);
    PngWrite ctx;
    ctx.file = out.File();
    ctx.image = image;
    return ctx.file && Encode(ctx) && out.Commit();
}

} // namespace ImageLib
