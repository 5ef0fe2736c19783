// JPEG reading through the archive file functions (our own source manager) and writing
// to disk, with libjpeg.
#include "engine/resources/ImageLib.h"

#include "engine/core/PakInterface.h"
#include "engine/resources/SafeFileWriter.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace ImageLib {
namespace {

// Bytes read from the archive file on each refill of libjpeg's input.
constexpr size_t kSourceBuffer = 4096;

// What a file may cost is bounded by its size: an encoder packs at most a few hundred pixels
// into a byte (two one-bit codes per 8x8 block), so a header claiming far more pixels than that
// (a few hundred bytes "holding" 8000 x 8000) is refused before anything is allocated.
constexpr int64_t kPixelsPerByte = 1024;
// Any file may hold up to 65536 pixels whatever its size. A 100-byte file is allowed max(65536,
// 102400) = 102400 pixels.
constexpr int64_t kPixelsFree = int64_t(1) << 16;

// pub comes first so that cinfo->err can be cast back to the whole struct to reach the jump
// buffer.
struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// Jumps back to the setjmp in Decode or Encode; libjpeg requires that its error exit never
// returns.
void ErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void Silent(j_common_ptr) { }

// Scan data that ends before its blocks do is a truncated image, not one to fill with grey.
void EmitMessage(j_common_ptr cinfo, int level)
{
    // Only warnings (level -1) are examined. A marker hit inside scan data is made fatal, and
    // every other warning is ignored.
    if (level < 0 && cinfo->err->msg_code == JWRN_HIT_MARKER)
        ErrorExit(cinfo);
}

// pub comes first so that cinfo->src can be cast back to reach the file and buffer.
struct PakSource {
    jpeg_source_mgr pub;
    PFILE* file;
    bool startOfFile;
    JOCTET buffer[kSourceBuffer];
};

void InitSource(j_decompress_ptr cinfo)
{
    reinterpret_cast<PakSource*>(cinfo->src)->startOfFile = true;
}

// When no bytes remain, this errors out instead of inserting a fake end marker: it reports an
// empty input if nothing was ever read and a premature end otherwise. Both reach ErrorExit, so
// this function returns only with data.
boolean FillInput(j_decompress_ptr cinfo)
{
    auto* src = reinterpret_cast<PakSource*>(cinfo->src);
    size_t n = PakFRead(src->buffer, 1, kSourceBuffer, src->file);
    if (n == 0)
        ERREXIT(cinfo, src->startOfFile ? JERR_INPUT_EMPTY : JERR_INPUT_EOF);
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
    src->startOfFile = false;
    return TRUE;
}

// Whole buffers are consumed and refilled until the remaining skip fits in one. Skipping past the
// end errors out through FillInput.
void SkipInput(j_decompress_ptr cinfo, long count)
{
    auto* src = reinterpret_cast<PakSource*>(cinfo->src);
    if (count <= 0)
        return;
    while (count > long(src->pub.bytes_in_buffer)) {
        count -= long(src->pub.bytes_in_buffer);
        FillInput(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) { }

// Everything Decode changes after setjmp is kept here rather than in its locals, whose values
// would be indeterminate after a longjmp. The unique_ptr frees any half-built image when the
// context goes away.
struct JpegRead {
    std::string fileName;
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    PakSource src;
    int64_t fileSize = 0;
    std::unique_ptr<Image> image;
    std::vector<JSAMPLE> row;
};

bool Decode(JpegRead& ctx)
{
    jpeg_decompress_struct& cinfo = ctx.cinfo;
    cinfo.err = jpeg_std_error(&ctx.err.pub);
    ctx.err.pub.error_exit = ErrorExit;
    ctx.err.pub.output_message = Silent;
    ctx.err.pub.emit_message = EmitMessage;
    // A nonzero return means ErrorExit jumped here from inside libjpeg.
    if (setjmp(ctx.err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    ctx.src.pub.init_source = InitSource;
    ctx.src.pub.fill_input_buffer = FillInput;
    ctx.src.pub.skip_input_data = SkipInput;
    ctx.src.pub.resync_to_restart = jpeg_resync_to_restart;
    ctx.src.pub.term_source = TermSource;
    ctx.src.pub.bytes_in_buffer = 0;
    ctx.src.pub.next_input_byte = nullptr;
    cinfo.src = &ctx.src.pub;
    jpeg_read_header(&cinfo, TRUE);

    // Four-channel files are converted by hand; everything else comes out as BGRA words.
    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // On a little-endian machine, BGRA bytes form 0xAARRGGBB words, so rows decode straight into
    // the image.
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    if (!WithinPictureLimits(ctx.fileName, cinfo.image_width, cinfo.image_height))
        ERREXIT(&cinfo, JERR_IMAGE_TOO_BIG);
    const int64_t pixels = int64_t(cinfo.image_width) * cinfo.image_height;
    // For example, a 1000-byte file may declare up to 1,024,000 pixels, so an 8000 x 8000 header
    // is refused.
    if (pixels > std::max(kPixelsFree, ctx.fileSize * kPixelsPerByte))
        ERREXIT(&cinfo, JERR_IMAGE_TOO_BIG);
    ctx.image.reset(NewImage(cinfo.image_width, cinfo.image_height));
    if (!ctx.image)
        ERREXIT(&cinfo, JERR_IMAGE_TOO_BIG);
    jpeg_start_decompress(&cinfo);
    // Rows are decoded directly into mBits, so any output size other than the allocated one is
    // refused.
    if (cinfo.output_width != JDIMENSION(ctx.image->mWidth) || cinfo.output_height != JDIMENSION(ctx.image->mHeight))
        ERREXIT(&cinfo, JERR_IMAGE_TOO_BIG);
    int width = ctx.image->mWidth;
    if (cmyk)
        ctx.row.resize(size_t(width) * 4);
    // Adobe writes CMYK inverted.
    bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        uint32_t* out = ctx.image->mBits + size_t(cinfo.output_scanline) * width;
        JSAMPROW rowPtr = cmyk ? ctx.row.data() : reinterpret_cast<JSAMPROW>(out);
        jpeg_read_scanlines(&cinfo, &rowPtr, 1);
        if (!cmyk)
            continue;
        for (int x = 0; x < width; ++x) {
            const JSAMPLE* p = &ctx.row[size_t(x) * 4];
            int c = p[0], m = p[1], y = p[2], k = p[3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            // Each channel is scaled by the black value. An inverted pixel (255, 0, 0, 255)
            // becomes 0xFFFF0000.
            uint32_t r = uint32_t(c * k / 255), g = uint32_t(m * k / 255), b = uint32_t(y * k / 255);
            out[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

struct JpegWrite {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    std::vector<JSAMPLE> row;
};

bool Encode(JpegWrite& ctx, FILE* file, Image* img)
{
    jpeg_compress_struct& cinfo = ctx.cinfo;
    cinfo.err = jpeg_std_error(&ctx.err.pub);
    ctx.err.pub.error_exit = ErrorExit;
    ctx.err.pub.output_message = Silent;
    if (setjmp(ctx.err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(img->mWidth);
    cinfo.image_height = JDIMENSION(img->mHeight);
    // Only R, G and B are written; alpha is dropped.
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 80, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    ctx.row.resize(size_t(img->mWidth) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Each 0xAARRGGBB word is split into its R, G and B bytes.
        const uint32_t* in = img->mBits + size_t(cinfo.next_scanline) * img->mWidth;
        for (int x = 0; x < img->mWidth; ++x) {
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

// The file size is found by seeking to the end, for the pixels-per-byte bound. The file is closed
// whether decoding succeeds or not.
Image* ReadJPEG(const std::string& fileName)
{
    PFILE* file = PakFOpen(fileName.c_str(), "rb");
    if (!file)
        return nullptr;
    auto ctx = std::make_unique<JpegRead>();
    ctx->fileName = fileName;
    ctx->src.file = file;
    PakFSeek(file, 0, SEEK_END);
    ctx->fileSize = PakFTell(file);
    PakFSeek(file, 0, SEEK_SET);
    bool ok = Decode(*ctx);
    PakFClose(file);
    return ok ? ctx->image.release() : nullptr;
}

bool WriteJPEG(const std::string& fileName, Image* image)
{
    // 65500 is libjpeg's largest allowed dimension.
    if (!image || !image->mBits || image->mWidth <= 0 || image->mHeight <= 0 || image->mWidth > 65500 ||
        image->mHeight > 65500)
        return false;
    SafeFileWriter out(fileName);
    auto ctx = std::make_unique<JpegWrite>();
    // The output is committed only after encoding succeeds.
    return out.File() && Encode(*ctx, out.File(), image) && out.Commit();
}

} // namespace ImageLib
