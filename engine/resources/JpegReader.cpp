#include "engine/resources/JpegReader.h"

#include "engine/resources/JpegErrors.h"
#include "engine/resources/PakReader.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace ImageLib {
namespace {

constexpr size_t kSourceBuffer = 4096;

// What a file may cost is bounded by its size: an encoder packs at most a few hundred pixels
// into a byte (two one-bit codes per 8x8 block), so a header claiming far more pixels than that
// (a few hundred bytes "holding" 8000 x 8000) is refused before anything is allocated.
constexpr int64_t kPixelsPerByte = 1024;
constexpr int64_t kPixelsFree = int64_t(1) << 16;

// Scan data that ends before its blocks do is a truncated image, not one to fill with grey.
void EmitMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code == JWRN_HIT_MARKER)
        JpegErrors::Exit(cinfo);
}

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

// The scans of the JPEG data in, counted before decoding: its start-of-scan markers before the
// end of the image, found by walking the marker segments and passing over entropy-coded data.
int64_t CountScanMarkers(PakReader& in)
{
    if (in.Get() != 0xFF || in.Get() != 0xD8)
        return 0;
    int64_t scans = 0;
    for (;;) {
        int c = in.Get();
        while (c >= 0 && c != 0xFF)
            c = in.Get();
        while (c == 0xFF)
            c = in.Get();
        if (c < 0 || c == 0xD9)
            return scans;
        // A stuffed zero, a restart marker or TEM: no segment follows.
        if (c == 0x00 || c == 0x01 || (c >= 0xD0 && c <= 0xD7))
            continue;
        const int hi = in.Get(), lo = in.Get();
        if (hi < 0 || lo < 0)
            return scans;
        const int length = hi << 8 | lo;
        if (length < 2 || !in.Skip(size_t(length - 2)))
            return scans;
        if (c == 0xDA)
            ++scans;
    }
}

struct JpegProgress {
    jpeg_progress_mgr pub;
    PictureHeader* header;
};

// The progress monitor: the library's own bound on scans, as its tools set it. Whatever the count
// of markers before decoding missed, no scan past the limit is decoded.
void StopPastTheScanLimit(j_common_ptr cinfo)
{
    const int scan = reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number;
    if (scan <= kMaxPictureScans)
        return;
    PictureHeader* header = reinterpret_cast<JpegProgress*>(cinfo->progress)->header;
    header->scans = std::max<int64_t>(header->scans, scan);
    ERREXIT(cinfo, JERR_IMAGE_TOO_BIG);
}

class JpegReader : public PictureReader {
public:
    explicit JpegReader(PFILE* file) : mFile(file) { }
    ~JpegReader() override
    {
        if (mCreated)
            jpeg_destroy_decompress(&mInfo);
    }

    bool ReadHeader(PictureHeader& header) override
    {
        PakFSeek(mFile, 0, SEEK_END);
        const int64_t fileSize = PakFTell(mFile);
        PakFSeek(mFile, 0, SEEK_SET);
        {
            auto in = std::make_unique<PakReader>(mFile);
            header.scans = CountScanMarkers(*in);
        }
        PakFSeek(mFile, 0, SEEK_SET);

        jpeg_decompress_struct& cinfo = mInfo;
        cinfo.err = mErr.Manager();
        mErr.pub.emit_message = EmitMessage;
        if (setjmp(mErr.jump))
            return false;
        jpeg_create_decompress(&cinfo);
        mCreated = true;
        mSrc.file = mFile;
        mSrc.pub.init_source = InitSource;
        mSrc.pub.fill_input_buffer = FillInput;
        mSrc.pub.skip_input_data = SkipInput;
        mSrc.pub.resync_to_restart = jpeg_resync_to_restart;
        mSrc.pub.term_source = TermSource;
        mSrc.pub.bytes_in_buffer = 0;
        mSrc.pub.next_input_byte = nullptr;
        cinfo.src = &mSrc.pub;
        jpeg_read_header(&cinfo, TRUE);
        header.width = cinfo.image_width;
        header.height = cinfo.image_height;
        // A header claiming far more pixels than the file could hold is refused with no reason
        // to give beyond that.
        const int64_t pixels = int64_t(cinfo.image_width) * cinfo.image_height;
        return pixels <= std::max(kPixelsFree, fileSize * kPixelsPerByte);
    }

    bool Decode(Image& image, PictureHeader& header) override
    {
        jpeg_decompress_struct& cinfo = mInfo;
        if (setjmp(mErr.jump))
            return false;
        mProgress.pub.progress_monitor = StopPastTheScanLimit;
        mProgress.header = &header;
        cinfo.progress = &mProgress.pub;
        // Four-channel files are converted by hand; everything else comes out as BGRA words.
        const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
        cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
        jpeg_start_decompress(&cinfo);
        if (cinfo.output_width != JDIMENSION(image.mWidth) || cinfo.output_height != JDIMENSION(image.mHeight))
            ERREXIT(&cinfo, JERR_IMAGE_TOO_BIG);
        const int width = image.mWidth;
        if (cmyk)
            mRow.resize(size_t(width) * 4);
        // Adobe writes CMYK inverted.
        const bool inverted = cinfo.saw_Adobe_marker;
        while (cinfo.output_scanline < cinfo.output_height) {
            uint32_t* out = image.mBits + size_t(cinfo.output_scanline) * width;
            JSAMPROW rowPtr = cmyk ? mRow.data() : reinterpret_cast<JSAMPROW>(out);
            jpeg_read_scanlines(&cinfo, &rowPtr, 1);
            if (!cmyk)
                continue;
            for (int x = 0; x < width; ++x) {
                const JSAMPLE* p = &mRow[size_t(x) * 4];
                int c = p[0], m = p[1], y = p[2], k = p[3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    y = 255 - y;
                    k = 255 - k;
                }
                uint32_t r = uint32_t(c * k / 255), g = uint32_t(m * k / 255), b = uint32_t(y * k / 255);
                out[x] = 0xFF000000u | r << 16 | g << 8 | b;
            }
        }
        jpeg_finish_decompress(&cinfo);
        return true;
    }

private:
    PFILE* mFile;
    jpeg_decompress_struct mInfo{};
    JpegErrors mErr;
    PakSource mSrc;
    JpegProgress mProgress{};
    bool mCreated = false;
    std::vector<JSAMPLE> mRow;
};

} // namespace

Image* ReadJPEG(const std::string& fileName, std::string* refusal)
{
    return ReadPictureFile<JpegReader>(fileName, refusal);
}

} // namespace ImageLib
