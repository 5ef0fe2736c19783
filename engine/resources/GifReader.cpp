/*
 * Decodes the first image of a GIF file through a PakReader. ReadHeader checks the signature,
 * reads the global colour table and skips extensions up to the first image descriptor, keeping the
 * transparent index of a graphic control extension; it then reads the image's size, local table,
 * interlace flag and LZW minimum code size. Decode pulls colour indices one at a time from
 * GifDecoder, which expands the LZW codes that GifCodeReader assembles from the data sub-blocks,
 * and writes palette colours row by row, in interlaced order when flagged. ReadHeader must run
 * first, because Decode continues from the stream position where the header left off.
 */
#include "engine/resources/GifReader.h"

#include "engine/resources/PakReader.h"

#include <cstring>
#include <vector>

namespace ImageLib {
namespace {

// LZW codes, least significant bit first, from the image's data sub-blocks.
class GifCodeReader {
public:
    explicit GifCodeReader(PakReader& in) : mIn(in) { }

    // The next code of the given size, or -1 when the data ends.
    int Next(int size)
    {
        // Bits pile up least significant first, each new byte shifted above those already held.
        // For example, with size 3 and nothing held, byte 0xB5 gives code 5 (binary 101) and
        // leaves 0b10110 in five bits for the next call.
        while (mBitCount < size) {
            // When a sub-block is used up, the next byte is the length of the following one; a
            // length of 0 is the terminator, so the data ends there.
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
        // Codes below mClear are roots that stand for the single colour index equal to the code.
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
    // Codes start one bit wider than the minimum size because the clear and end codes also need
    // room. For minimum size 2, clear is 4, end is 5, the first free entry is 6, and codes are
    // read with 3 bits.
    void Reset()
    {
        mCodeSize = mMin + 1;
        mNext = mClear + 2;
        mPrev = -1;
    }

    // Pushes one code's string onto mStack in reverse. Each string is built by walking prefixes
    // back from its last byte, so NextIndex pops the bytes in their proper order.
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
            // mClear + 1 is the end-of-information code. A code beyond the next free entry refers
            // to nothing, so decoding stops.
            if (code == mClear + 1 || code > mNext)
                return false;
            // The first code after a clear has no previous string to extend, so it must be a root.
            if (mPrev < 0) {
                if (code >= mClear)
                    return false;
                mFirst = uint8_t(code);
                mPrev = code;
                mStack[mStackTop++] = uint8_t(code);
                return true;
            }
            int in = code;
            // A code equal to the next free entry is not yet in the table. Its string is the
            // previous string plus that string's own first byte, so mFirst goes to the bottom of
            // the stack and is output last.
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
                // Once the table fills every code of the current width, codes grow by one bit. For
                // example, with 3-bit codes, when mNext reaches 8 the next code is read with 4
                // bits.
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

// Each entry is three bytes, R, G and B, stored as an opaque 0xFFRRGGBB word.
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

class GifReader : public PictureReader {
public:
    explicit GifReader(PFILE* file) : mIn(file) { }

    // The screen, its colour table and the extensions up to the first image, whose descriptor
    // declares the size.
    bool ReadHeader(PictureHeader& header) override
    {
        // Six signature bytes are followed by the 7-byte screen descriptor. Byte 10 holds the
        // packed flags: bit 7 marks a global table and the low three bits n give 2^(n+1) entries,
        // so n = 5 means 64 colours.
        uint8_t sig[13];
        if (!mIn.Read(sig, sizeof sig) || (std::memcmp(sig, "GIF87", 5) != 0 && std::memcmp(sig, "GIF89", 5) != 0))
            return false;
        if ((sig[10] & 0x80) && !ReadColourTable(mIn, 1 << ((sig[10] & 7) + 1), mGlobal))
            return false;
        for (;;) {
            int c = mIn.Get();
            // A trailer or the end of data before any image descriptor means the file has no
            // picture to read.
            if (c < 0 || c == ';')
                return false;
            if (c == '!') {
                int label = mIn.Get();
                if (label < 0)
                    return false;
                std::vector<uint8_t> first;
                if (!ReadSubBlocks(mIn, label == 0xF9 ? &first : nullptr))
                    return false;
                // In a graphic control extension, bit 0 of the first byte flags transparency and
                // byte 3 is the transparent index. A later extension before the image overrides an
                // earlier one.
                if (label == 0xF9 && first.size() >= 4 && (first[0] & 1))
                    mTransparent = first[3];
                continue;
            }
            if (c == ',')
                break;
        }
        // The image descriptor holds left, top, width and height as little-endian 16-bit values,
        // then a packed byte laid out like the screen flags, plus bit 6 for interlacing.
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
        // Interlaced rows come in four passes: every 8th row from 0, every 8th from 4, every 4th
        // from 2, then every 2nd from 1. With height 10 the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
        static const int kStart[4] = {0, 4, 2, 1};
        static const int kStep[4] = {8, 8, 4, 2};
        int pass = 0, row = 0;
        for (int n = 0; n < height; ++n) {
            uint32_t* out = image.mBits + size_t(row) * width;
            for (int x = 0; x < width; ++x) {
                int index = decoder->NextIndex();
                if (index < 0)
                    return true; // the rest stays transparent black
                // The transparent index becomes fully transparent black. An image with no colour
                // table at all gets opaque black.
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

} // namespace

Image* ReadGIF(const std::string& fileName, std::string* refusal)
{
    return ReadPictureFile<GifReader>(fileName, refusal);
}

} // namespace ImageLib
