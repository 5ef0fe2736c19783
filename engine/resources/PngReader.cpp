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

// The file goes to the library a piece at a time, so that reading stops once the last row is in:
// compressed data that runs on past it, however much it would inflate to, and the chunks after
// it are never read (only the rest of the piece that holds the last row).
constexpr size_t kPiece = 4096;

// Reads through libpng's progressive reader: the header is read up to the first pixel data,
// where the reader stops until the header is accepted.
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
        if (!mInfo)
            return false;
        if (setjmp(png_jmpbuf(mPng)))
            return Declared(header, false);
        // The library's own size limit would refuse without saying why; ours is checked on the
        // header read.
        png_set_user_limits(mPng, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
        // Text, colour profiles and suggested palettes are never used, and compressed ones
        // could cost far more to inflate than the pixels: they are passed over unread.
        static const png_byte kUnused[] = "iCCP\0iTXt\0sPLT\0tEXt\0zTXt";
        png_set_keep_unknown_chunks(mPng, PNG_HANDLE_CHUNK_NEVER, kUnused, int(sizeof kUnused / 5));
        png_set_progressive_read_fn(mPng, this, HeaderRead, RowRead, nullptr);
        return Declared(header, Feed(mHeaderRead));
    }

    bool Decode(Image& image, PictureHeader&) override
    {
        // An error past the last row (in what the last piece held after it) spoils nothing.
        if (setjmp(png_jmpbuf(mPng)))
            return mLastRowIn;
        if (!mRowsStarted || png_get_rowbytes(mPng, mInfo) != size_t(image.mWidth) * 4)
            return false;
        mRows.resize(size_t(image.mHeight));
        for (int y = 0; y < image.mHeight; ++y)
            mRows[size_t(y)] = reinterpret_cast<png_bytep>(image.mBits + size_t(y) * image.mWidth);
        // First the rest of the piece the header ended in, kept by the library.
        png_process_data(mPng, mInfo, nullptr, 0);
        return Feed(mLastRowIn);
    }

private:
    // What the size chunk declared (nothing before it is read), judged even when the file cannot
    // be read on; then read.
    bool Declared(PictureHeader& header, bool read)
    {
        header.width = png_get_image_width(mPng, mInfo);
        header.height = png_get_image_height(mPng, mInfo);
        return read;
    }

    // Gives the library pieces of the file until done is set; false when the file ends first.
    bool Feed(const bool& done)
    {
        while (!done) {
            const size_t n = PakFRead(mPiece, 1, sizeof mPiece, mFile);
            if (n == 0)
                return false;
            png_process_data(mPng, mInfo, mPiece, n);
        }
        return true;
    }

    // Before the first pixel data: the size, and the rows made ready for a picture within the
    // limits (their buffers follow the declared width, so none are made for one past them).
    static void HeaderRead(png_structp png, png_infop info)
    {
        auto* self = static_cast<PngReader*>(png_get_progressive_ptr(png));
        PictureHeader header;
        self->Declared(header, true);
        self->mInterlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
        self->mHeaderRead = true;
        if (PictureRefusal(std::string(), header).empty()) {
            png_set_expand(png);
            png_set_strip_16(png);
            png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
            png_set_gray_to_rgb(png);
            png_set_bgr(png);
            png_set_interlace_handling(png);
            png_read_update_info(png, info);
            self->mRowsStarted = true;
        }
        // The pixel data waits, kept by the library, until the picture is accepted.
        png_process_data_pause(png, 1);
    }

    // Each row as it comes, and in an interlaced picture each row of each pass (none when the
    // pass has nothing in that row); the last pass's last row is the last one in.
    static void RowRead(png_structp png, png_bytep row, png_uint_32 number, int pass)
    {
        auto* self = static_cast<PngReader*>(png_get_progressive_ptr(png));
        if (number >= self->mRows.size())
            return;
        png_progressive_combine_row(png, self->mRows[number], row);
        if (number + 1 == self->mRows.size() && pass == (self->mInterlaced ? 6 : 0))
            self->mLastRowIn = true;
    }

    PFILE* mFile;
    png_structp mPng = nullptr;
    png_infop mInfo = nullptr;
    bool mHeaderRead = false;
    bool mInterlaced = false;
    bool mRowsStarted = false;
    bool mLastRowIn = false;
    std::vector<png_bytep> mRows;
    png_byte mPiece[kPiece];
};

} // namespace

std::unique_ptr<PictureReader> NewPngReader(PFILE* file)
{
    return std::make_unique<PngReader>(file);
}

Image* ReadPNG(const std::string& fileName, std::string* refusal)
{
    return ReadPictureFile(fileName, NewPngReader, refusal);
}

} // namespace ImageLib
