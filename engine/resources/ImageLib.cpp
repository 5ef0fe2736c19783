#include "engine/resources/ImageLib.h"

#include "engine/core/PakInterface.h"
#include "engine/resources/PakReader.h"
#include "platform/image/Jpeg2000Decoder.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace ImageLib {

std::atomic<uint32_t> AlphaOnlyColour{0xFFFFFF};

namespace {

std::atomic<bool> sJ2kLoaded{false};

// Images load on the main thread and on the loading thread: each keeps its own.
thread_local std::string tRefusal;

// Closes the file on every path out of a reader.
struct FileCloser {
    void operator()(PFILE* f) const { PakFClose(f); }
};
using FilePtr = std::unique_ptr<PFILE, FileCloser>;

FilePtr OpenRead(const std::string& name)
{
    return FilePtr(PakFOpen(name.c_str(), "rb"));
}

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

bool WithinPictureLimits(const std::string& fileName, int64_t width, int64_t height, int64_t tiles, int64_t channels)
{
    const std::string picture = "The picture \"" + fileName + "\" ";
    if (width > kMaxPictureSide || height > kMaxPictureSide)
        tRefusal = picture + "is " + std::to_string(width) + " x " + std::to_string(height) +
            " pixels: a picture may be at most " + std::to_string(kMaxPictureSide) + " pixels a side.";
    else if (tiles > kMaxPictureTiles)
        tRefusal = picture + "declares " + std::to_string(tiles) + " tiles: a picture may have at most " +
            std::to_string(kMaxPictureTiles) + ".";
    else if (channels > kMaxPictureChannels)
        tRefusal = picture + "declares " + std::to_string(channels) + " channels: a picture may have at most " +
            std::to_string(kMaxPictureChannels) + ".";
    else
        return true;
    return false;
}

std::string TakeRefusal()
{
    std::string why;
    why.swap(tRefusal);
    return why;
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

Image* ReadTGA(const std::string& fileName)
{
    FilePtr f = OpenRead(fileName);
    if (!f)
        return nullptr;
    PakReader in(f.get());
    uint8_t h[18];
    if (!in.Read(h, sizeof h))
        return nullptr;
    int width = h[12] | h[13] << 8;
    int height = h[14] | h[15] << 8;
    // Only 32-bit uncompressed true-colour with 8 alpha bits, first row at the top; a
    // run-length file would be misread as raw pixels.
    if (h[16] != 32 || h[17] != 0x28 || (h[2] & 8) || !WithinPictureLimits(fileName, width, height))
        return nullptr;
    // A file too short for its pixels is refused before allocating for them.
    long pos = PakFTell(f.get());
    PakFSeek(f.get(), 0, SEEK_END);
    long size = PakFTell(f.get());
    PakFSeek(f.get(), pos, SEEK_SET);
    if (size < 18 + h[0] + int64_t(width) * height * 4 || !in.Skip(h[0]))
        return nullptr;
    std::unique_ptr<Image> img(NewImage(width, height));
    if (!img || !in.Read(img->mBits, size_t(width) * height * 4))
        return nullptr; // a truncated file is refused
    return img.release();
}

Image* ReadGIF(const std::string& fileName)
{
    FilePtr f = OpenRead(fileName);
    if (!f)
        return nullptr;
    PakReader in(f.get());
    uint8_t sig[13];
    if (!in.Read(sig, sizeof sig) || (std::memcmp(sig, "GIF87", 5) != 0 && std::memcmp(sig, "GIF89", 5) != 0))
        return nullptr;
    std::vector<uint32_t> global;
    if ((sig[10] & 0x80) && !ReadColourTable(in, 1 << ((sig[10] & 7) + 1), global))
        return nullptr;

    int transparent = -1;
    for (;;) {
        int c = in.Get();
        if (c < 0 || c == ';')
            return nullptr;
        if (c == '!') {
            int label = in.Get();
            if (label < 0)
                return nullptr;
            std::vector<uint8_t> first;
            if (!ReadSubBlocks(in, label == 0xF9 ? &first : nullptr))
                return nullptr;
            if (label == 0xF9 && first.size() >= 4 && (first[0] & 1))
                transparent = first[3];
            continue;
        }
        if (c == ',')
            break;
    }

    uint8_t d[9];
    if (!in.Read(d, sizeof d))
        return nullptr;
    int width = d[4] | d[5] << 8;
    int height = d[6] | d[7] << 8;
    std::vector<uint32_t> local;
    if ((d[8] & 0x80) && !ReadColourTable(in, 1 << ((d[8] & 7) + 1), local))
        return nullptr;
    const std::vector<uint32_t>& palette = (d[8] & 0x80) ? local : global;
    bool interlaced = (d[8] & 0x40) != 0;
    int minCodeSize = in.Get();
    if (minCodeSize < 1 || minCodeSize > 11 || !WithinPictureLimits(fileName, width, height))
        return nullptr;
    std::unique_ptr<Image> img(NewImage(width, height));
    if (!img)
        return nullptr;

    auto decoder = std::make_unique<GifDecoder>(in, minCodeSize);
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    int pass = 0, row = 0;
    for (int n = 0; n < height; ++n) {
        uint32_t* out = img->mBits + size_t(row) * width;
        for (int x = 0; x < width; ++x) {
            int index = decoder->NextIndex();
            if (index < 0)
                return img.release(); // the rest stays transparent black
            if (index == transparent)
                out[x] = 0;
            else if (palette.empty())
                out[x] = 0xFF000000u;
            else
                out[x] = palette[size_t(index) % palette.size()]; // an index past the table wraps into it
        }
        if (!interlaced) {
            ++row;
            continue;
        }
        row += kStep[pass];
        while (row >= height && pass < 3) {
            ++pass;
            row = kStart[pass];
        }
    }
    return img.release();
}

Image* ReadJPEG2000(const std::string& fileName)
{
    if (!sJ2kLoaded)
        return nullptr;
    FilePtr f = OpenRead(fileName);
    if (!f)
        return nullptr;
    PakJ2kSource source(f.get());
    std::unique_ptr<Image> img;
    auto accept = [&](const plat::Jpeg2000Header& h) {
        return WithinPictureLimits(fileName, h.width, h.height, h.tiles, h.channels);
    };
    bool ok = plat::DecodeJpeg2000(source, accept, [&](int w, int h) -> uint32_t* {
        img.reset(NewImage(w, h));
        return img ? img->mBits : nullptr;
    });
    return ok ? img.release() : nullptr;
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

Image* LoadColour(const std::string& name)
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
        Image* (*read)(const std::string&);
    };
    static const Reader kReaders[] = {
        {".tga", ReadTGA}, {".jpg", ReadJPEG},     {".png", ReadPNG},
        {".gif", ReadGIF}, {".j2k", ReadJPEG2000}, {".jp2", ReadJPEG2000},
    };
    for (const Reader& r : kReaders) {
        if (!ext.empty() && ext != r.ext)
            continue;
        if (Image* img = r.read(base + r.ext))
            return img;
    }
    return nullptr;
}

// The colour picture with its "_" alpha companion merged in (or the companion alone).
Image* LoadWithAlpha(const std::string& fileName, bool lookForAlphaImage)
{
    std::unique_ptr<Image> colour(LoadColour(fileName));
    if (!lookForAlphaImage)
        return colour.release();

    size_t sep = LastSeparator(fileName);
    std::string alphaName =
        sep == std::string::npos ? "_" + fileName : fileName.substr(0, sep + 1) + "_" + fileName.substr(sep + 1);
    std::unique_ptr<Image> alpha(LoadColour(alphaName));
    if (!alpha)
        alpha.reset(LoadColour(fileName + "_"));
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

Image* LoadImageFile(const std::string& fileName, bool lookForAlphaImage)
{
    tRefusal.clear();
    Image* img = LoadWithAlpha(fileName, lookForAlphaImage);
    if (img)
        tRefusal.clear();
    return img;
}

} // namespace ImageLib
