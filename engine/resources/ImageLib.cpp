#include "engine/resources/ImageLib.h"

#include "engine/core/PakInterface.h"
#include "engine/resources/PakReader.h"
#include "engine/resources/PictureReader.h"
#include "platform/image/Jpeg2000Decoder.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace ImageLib {

std::atomic<uint32_t> AlphaOnlyColour{0xFFFFFF};

namespace {

std::atomic<bool> sJ2kLoaded{false};

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

size_t LastSeparator(const std::string& name)
{
    return name.find_last_of("\\/");
}

// ---- GIF --------------------------------------------------------------------------------

// LZW codes, least significant bit first, from the image's data sub-blocks.
class GifCodeReader {
public:
    explicit GifCodeReader(PakReader& in) : mIn(in) { }

    // The next code of the given size, or -1 when the data ends.
    int Next(int size)
    {
        while (mBitCount < size) {
            if (mBlockLeft == 0) {
                int len = mIn.Get();
                if (len <= 0)
                    return -1;
                mBlockLeft = len;
            }
            int b = mIn.Get();
            if (b < 0)
                return -1;
            --mBlockLeft;
            mBits |= uint32_t(b) << mBitCount;
            mBitCount += 8;
        }
        int code = int(mBits & ((1u << size) - 1));
        mBits >>= size;
        mBitCount -= size;
        return code;
    }

private:
    PakReader& mIn;
    uint32_t mBits = 0;
    int mBitCount = 0;
    int mBlockLeft = 0;
};

class GifDecoder {
public:
    GifDecoder(PakReader& in, int minCodeSize) : mCodes(in), mMin(minCodeSize)
    {
        mClear = 1 << mMin;
        for (int i = 0; i < mClear; ++i) {
            mPrefix[i] = 0;
            mSuffix[i] = uint8_t(i);
        }
        Reset();
    }

    // The next colour index, or -1 when decoding has ended.
    int NextIndex()
    {
        if (mStackTop == 0 && !Decode())
            return -1;
        return mStack[--mStackTop];
    }

private:
    void Reset()
    {
        mCodeSize = mMin + 1;
        mNext = mClear + 2;
        mPrev = -1;
    }

    bool Decode()
    {
        for (;;) {
            int code = mCodes.Next(mCodeSize);
            if (code < 0)
                return false;
            if (code == mClear) {
                Reset();
                continue;
            }
            if (code == mClear + 1 || code > mNext)
                return false;
            if (mPrev < 0) {
                if (code >= mClear)
                    return false;
                mFirst = uint8_t(code);
                mPrev = code;
                mStack[mStackTop++] = uint8_t(code);
                return true;
            }
            int in = code;
            if (code == mNext) {
                mStack[mStackTop++] = mFirst;
                code = mPrev;
            }
            while (code >= mClear) {
                mStack[mStackTop++] = mSuffix[code];
                code = mPrefix[code];
            }
            mFirst = uint8_t(code);
            mStack[mStackTop++] = mFirst;
            // A full table takes no more entries until the next clear code (encoders may
            // defer it), so valid files are not cut short.
            if (mNext < 4096) {
                mPrefix[mNext] = uint16_t(mPrev);
                mSuffix[mNext] = mFirst;
                ++mNext;
                if (mNext < 4096 && (mNext & (mNext - 1)) == 0)
                    ++mCodeSize;
            }
            mPrev = in;
            return true;
        }
    }

    GifCodeReader mCodes;
    int mMin;
    int mClear = 0;
    int mCodeSize = 0;
    int mNext = 0;
    int mPrev = -1;
    uint8_t mFirst = 0;
    uint16_t mPrefix[4096];
    uint8_t mSuffix[4096];
    // A string is at most 4096 bytes, plus the one pushed for a code not yet in the table.
    uint8_t mStack[4097 + 1];
    int mStackTop = 0;
};

bool ReadColourTable(PakReader& in, int count, std::vector<uint32_t>& table)
{
    table.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        uint8_t rgb[3];
        if (!in.Read(rgb, 3))
            return false;
        table[size_t(i)] = 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    }
    return true;
}

// Reads data sub-blocks up to the terminating empty one; the first block's bytes are kept.
bool ReadSubBlocks(PakReader& in, std::vector<uint8_t>* first)
{
    bool isFirst = true;
    for (;;) {
        int len = in.Get();
        if (len < 0)
            return false;
        if (len == 0)
            return true;
        if (isFirst && first) {
            first->resize(size_t(len));
            if (!in.Read(first->data(), size_t(len)))
                return false;
        } else if (!in.Skip(size_t(len))) {
            return false;
        }
        isFirst = false;
    }
}

// ---- JPEG 2000 --------------------------------------------------------------------------

class PakJ2kSource : public plat::Jpeg2000Source {
public:
    explicit PakJ2kSource(PFILE* f) : mFile(f)
    {
        PakFSeek(f, 0, SEEK_END);
        long n = PakFTell(f);
        mSize = n > 0 ? uint64_t(n) : 0;
        PakFSeek(f, 0, SEEK_SET);
    }
    size_t Read(void* buffer, size_t size) override { return PakFRead(buffer, 1, size, mFile); }
    bool Seek(uint64_t position) override
    {
        return position <= mSize && PakFSeek(mFile, long(position), SEEK_SET) == 0;
    }
    uint64_t Size() override { return mSize; }

private:
    PFILE* mFile;
    uint64_t mSize = 0;
};

} // namespace

Image::~Image()
{
    delete[] mBits;
}

int64_t CodeBlockLimit(const PictureHeader& h)
{
    // Past the other limits the picture is refused for them; clamped, nothing overflows.
    const int64_t pixels = std::min(h.width, int64_t(kMaxPictureSide)) * std::min(h.height, int64_t(kMaxPictureSide));
    const int64_t tiles = std::min(h.tiles, kMaxPictureTiles);
    const int64_t channels = std::min<int64_t>(h.channels, kMaxPictureChannels);
    return std::min(kMaxPictureCodeBlocks, channels * (pixels / kPixelsPerCodeBlock + tiles * kCodeBlocksPerTile));
}

std::string PictureRefusal(const std::string& fileName, const PictureHeader& h)
{
    const std::string picture = "The picture \"" + fileName + "\" ";
    if (h.width > kMaxPictureSide || h.height > kMaxPictureSide)
        return picture + "is " + std::to_string(h.width) + " x " + std::to_string(h.height) +
            " pixels: a picture may be at most " + std::to_string(kMaxPictureSide) + " pixels a side.";
    const struct {
        int64_t count;
        const char* what;
        int64_t limit;
        const char* whose;
    } counts[] = {
        {h.tiles, "tiles", kMaxPictureTiles, "a picture"},
        {h.channels, "channels", kMaxPictureChannels, "a picture"},
        {h.levels, "decomposition levels", kMaxPictureLevels, "a picture"},
        {h.layers, "quality layers", kMaxPictureLayers, "a picture"},
        {h.codeBlocks, "code blocks and precincts", CodeBlockLimit(h), "a picture of its size"},
        {h.scans, "scans", kMaxPictureScans, "a picture"},
    };
    for (const auto& c : counts)
        if (c.count > c.limit)
            return picture + "declares " + std::to_string(c.count) + " " + c.what + ": " + c.whose +
                " may have at most " + std::to_string(c.limit) + ".";
    return std::string();
}

Image* NewImage(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0 || width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels)
        return nullptr;
    std::unique_ptr<Image> img(new (std::nothrow) Image);
    if (!img)
        return nullptr;
    img->mBits = new (std::nothrow) uint32_t[size_t(width * height)]();
    if (!img->mBits)
        return nullptr;
    img->mWidth = int(width);
    img->mHeight = int(height);
    return img.release();
}

namespace {

class TgaReader : public PictureReader {
public:
    explicit TgaReader(PFILE* file) : mFile(file), mIn(file) { }

    bool ReadHeader(PictureHeader& header) override
    {
        uint8_t h[18];
        if (!mIn.Read(h, sizeof h))
            return false;
        header.width = h[12] | h[13] << 8;
        header.height = h[14] | h[15] << 8;
        mIdLength = h[0];
        // Only 32-bit uncompressed true-colour with 8 alpha bits, first row at the top; a
        // run-length file would be misread as raw pixels.
        if (h[16] != 32 || h[17] != 0x28 || (h[2] & 8))
            return false;
        // A file too short for its pixels is refused before allocating for them.
        long pos = PakFTell(mFile);
        PakFSeek(mFile, 0, SEEK_END);
        long size = PakFTell(mFile);
        PakFSeek(mFile, pos, SEEK_SET);
        return size >= 18 + mIdLength + header.width * header.height * 4;
    }

    bool Decode(Image& image, PictureHeader&) override
    {
        return mIn.Skip(size_t(mIdLength)) && mIn.Read(image.mBits, size_t(image.mWidth) * image.mHeight * 4);
    }

private:
    PFILE* mFile;
    PakReader mIn;
    int mIdLength = 0;
};

class GifReader : public PictureReader {
public:
    explicit GifReader(PFILE* file) : mIn(file) { }

    // The screen, its colour table and the extensions up to the first image, whose descriptor
    // declares the size.
    bool ReadHeader(PictureHeader& header) override
    {
        uint8_t sig[13];
        if (!mIn.Read(sig, sizeof sig) || (std::memcmp(sig, "GIF87", 5) != 0 && std::memcmp(sig, "GIF89", 5) != 0))
            return false;
        if ((sig[10] & 0x80) && !ReadColourTable(mIn, 1 << ((sig[10] & 7) + 1), mGlobal))
            return false;
        for (;;) {
            int c = mIn.Get();
            if (c < 0 || c == ';')
                return false;
            if (c == '!') {
                int label = mIn.Get();
                if (label < 0)
                    return false;
                std::vector<uint8_t> first;
                if (!ReadSubBlocks(mIn, label == 0xF9 ? &first : nullptr))
                    return false;
                if (label == 0xF9 && first.size() >= 4 && (first[0] & 1))
                    mTransparent = first[3];
                continue;
            }
            if (c == ',')
                break;
        }
        uint8_t d[9];
        if (!mIn.Read(d, sizeof d))
            return false;
        header.width = d[4] | d[5] << 8;
        header.height = d[6] | d[7] << 8;
        if ((d[8] & 0x80) && !ReadColourTable(mIn, 1 << ((d[8] & 7) + 1), mLocal))
            return false;
        mUseLocal = (d[8] & 0x80) != 0;
        mInterlaced = (d[8] & 0x40) != 0;
        mMinCodeSize = mIn.Get();
        return mMinCodeSize >= 1 && mMinCodeSize <= 11;
    }

    bool Decode(Image& image, PictureHeader&) override
    {
        const std::vector<uint32_t>& palette = mUseLocal ? mLocal : mGlobal;
        const int width = image.mWidth, height = image.mHeight;
        auto decoder = std::make_unique<GifDecoder>(mIn, mMinCodeSize);
        static const int kStart[4] = {0, 4, 2, 1};
        static const int kStep[4] = {8, 8, 4, 2};
        int pass = 0, row = 0;
        for (int n = 0; n < height; ++n) {
            uint32_t* out = image.mBits + size_t(row) * width;
            for (int x = 0; x < width; ++x) {
                int index = decoder->NextIndex();
                if (index < 0)
                    return true; // the rest stays transparent black
                if (index == mTransparent)
                    out[x] = 0;
                else if (palette.empty())
                    out[x] = 0xFF000000u;
                else
                    out[x] = palette[size_t(index) % palette.size()]; // an index past the table wraps into it
            }
            if (!mInterlaced) {
                ++row;
                continue;
            }
            row += kStep[pass];
            while (row >= height && pass < 3) {
                ++pass;
                row = kStart[pass];
            }
        }
        return true;
    }

private:
    PakReader mIn;
    std::vector<uint32_t> mGlobal, mLocal;
    bool mUseLocal = false;
    bool mInterlaced = false;
    int mTransparent = -1;
    int mMinCodeSize = 0;
};

class Jpeg2000Reader : public PictureReader {
public:
    explicit Jpeg2000Reader(PFILE* file) : mSource(file) { }

    bool ReadHeader(PictureHeader& header) override
    {
        // What the decoder allocates follows what the headers declare, from the first marker on.
        if (!plat::ReadJpeg2000Header(mSource, mHeader))
            return false;
        header.width = mHeader.width;
        header.height = mHeader.height;
        header.tiles = mHeader.tiles;
        header.channels = mHeader.channels;
        header.levels = mHeader.levels;
        header.layers = mHeader.layers;
        header.codeBlocks = mHeader.codeBlocks;
        return true;
    }

    bool Decode(Image& image, PictureHeader&) override { return plat::DecodeJpeg2000(mSource, mHeader, image.mBits); }

private:
    PakJ2kSource mSource;
    plat::Jpeg2000Header mHeader;
};

} // namespace

Image* ReadTGA(const std::string& fileName, std::string* refusal)
{
    return ReadPictureFile<TgaReader>(fileName, refusal);
}

Image* ReadGIF(const std::string& fileName, std::string* refusal)
{
    return ReadPictureFile<GifReader>(fileName, refusal);
}

Image* ReadJPEG2000(const std::string& fileName, std::string* refusal)
{
    if (!sJ2kLoaded)
        return nullptr;
    return ReadPictureFile<Jpeg2000Reader>(fileName, refusal);
}

void LoadJ2kCodec()
{
    sJ2kLoaded = plat::Jpeg2000Available();
}

void FreeJ2kCodec()
{
    sJ2kLoaded = false;
}

namespace {

Image* LoadColour(const std::string& name, std::string& refusal)
{
    size_t dot = name.rfind('.');
    size_t sep = LastSeparator(name);
    std::string ext, base = name;
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) {
        ext = Lower(name.substr(dot));
        base = name.substr(0, dot);
    }
    struct Reader {
        const char* ext;
        Image* (*read)(const std::string&, std::string*);
    };
    static const Reader kReaders[] = {
        {".tga", ReadTGA}, {".jpg", ReadJPEG},     {".png", ReadPNG},
        {".gif", ReadGIF}, {".j2k", ReadJPEG2000}, {".jp2", ReadJPEG2000},
    };
    for (const Reader& r : kReaders) {
        if (!ext.empty() && ext != r.ext)
            continue;
        if (Image* img = r.read(base + r.ext, &refusal))
            return img;
    }
    return nullptr;
}

// The colour picture with its "_" alpha companion merged in (or the companion alone).
Image* LoadWithAlpha(const std::string& fileName, bool lookForAlphaImage, std::string& refusal)
{
    std::unique_ptr<Image> colour(LoadColour(fileName, refusal));
    if (!lookForAlphaImage)
        return colour.release();

    size_t sep = LastSeparator(fileName);
    std::string alphaName =
        sep == std::string::npos ? "_" + fileName : fileName.substr(0, sep + 1) + "_" + fileName.substr(sep + 1);
    std::unique_ptr<Image> alpha(LoadColour(alphaName, refusal));
    if (!alpha)
        alpha.reset(LoadColour(fileName + "_", refusal));
    if (!alpha)
        return colour.release();

    if (colour) {
        if (colour->mWidth == alpha->mWidth && colour->mHeight == alpha->mHeight) {
            size_t n = size_t(colour->mWidth) * colour->mHeight;
            for (size_t i = 0; i < n; ++i)
                colour->mBits[i] = (colour->mBits[i] & 0x00FFFFFF) | (alpha->mBits[i] & 0xFF) << 24;
        }
        return colour.release();
    }
    uint32_t rgb = AlphaOnlyColour.load() & 0x00FFFFFF;
    size_t n = size_t(alpha->mWidth) * alpha->mHeight;
    for (size_t i = 0; i < n; ++i)
        alpha->mBits[i] = (alpha->mBits[i] & 0xFF) << 24 | rgb;
    return alpha.release();
}

} // namespace

Image* LoadImageFile(const std::string& fileName, bool lookForAlphaImage, std::string* refusal)
{
    // The last picture refused while trying the names; none when an image came of them.
    std::string why;
    Image* img = LoadWithAlpha(fileName, lookForAlphaImage, why);
    if (refusal)
        *refusal = img ? std::string() : why;
    return img;
}

} // namespace ImageLib
