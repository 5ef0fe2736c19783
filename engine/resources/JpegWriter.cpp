/*
 * Writes an Image as a baseline JPEG with libjpeg. Each row of packed pixels is split into red,
 * green and blue bytes in a reused row buffer and handed to the compressor one scanline at a time.
 * Errors jump through the shared error manager back to Encode's setjmp, which destroys the
 * compressor and returns false, so WriteJPEG never calls Commit.
 */
#include "engine/resources/JpegWriter.h"

#include "engine/resources/JpegErrors.h"
#include "engine/resources/SafeFileWriter.h"

#include <memory>
#include <vector>

namespace ImageLib {
namespace {

// Keeps the compressor and the row buffer outside the function that calls setjmp.
struct JpegWrite {
    jpeg_compress_struct cinfo;
    JpegErrors err;
    std::vector<JSAMPLE> row;
};

bool Encode(JpegWrite& ctx, FILE* file, Image* img)
{
    jpeg_compress_struct& cinfo = ctx.cinfo;
    cinfo.err = ctx.err.Manager();
    if (setjmp(ctx.err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(img->mWidth);
    cinfo.image_height = JDIMENSION(img->mHeight);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 80, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    ctx.row.resize(size_t(img->mWidth) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint32_t* in = img->mBits + size_t(cinfo.next_scanline) * img->mWidth;
        for (int x = 0; x < img->mWidth; ++x) {
            // Pixel 0xFF336699 gives red 0x33, green 0x66 and blue 0x99; alpha is dropped.
            ctx.row[size_t(x) * 3] = JSAMPLE(in[x] >> 16);
            ctx.row[size_t(x) * 3 + 1] = JSAMPLE(in[x] >> 8);
            ctx.row[size_t(x) * 3 + 2] = JSAMPLE(in[x]);
        }
        JSAMPROW rowPtr = ctx.row.data();
        jpeg_write_scanlines(&cinfo, &rowPtr, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

bool WriteJPEG(const std::string& fileName, Image* image)
{
    // Sides above 65500 are more than libjpeg accepts.
    if (!image || !image->mBits || image->mWidth <= 0 || image->mHeight <= 0 || image->mWidth > 65500 ||
        image->mHeight > 65500)
        return false;
    SafeFileWriter out(fileName);
    // Heap-allocated and freed by the unique_ptr on every return.
    auto ctx = std::make_unique<JpegWrite>();
    return out.File() && Encode(*ctx, out.File(), image) && out.Commit();
}

} // namespace ImageLib
