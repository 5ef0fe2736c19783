// Our own reader of plain PCM WAV files for music streams and samples.
#include <cstring>

#include "platform/music/PcmDecoder.h"

namespace plat {

namespace {

uint32_t Le32(const uint8_t* p)
{
    // Assembles a little-endian 32-bit value. The top byte is widened to uint32_t before the
    // 24-bit shift so the shift stays unsigned.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

// Reads PCM frames straight from the source, which sits at the start of the data chunk when the
// decoder is made. mPos counts the frames consumed, and mFrames counts the frames available.
class WavDecoder : public PcmDecoder {
public:
    WavDecoder(std::unique_ptr<ByteSource> src, int channels, int rate, int bits, int64_t dataStart, uint64_t frames)
        : mSource(std::move(src)), mBits(bits), mDataStart(dataStart), mFrames(frames)
    {
        mChannels = channels;
        mRate = rate;
    }

    int Read(int16_t* out, int frames) override
    {
        uint64_t left = mFrames - mPos;
        if (uint64_t(frames) > left)
            frames = int(left);
        if (frames <= 0)
            return 0;
        // Bytes per frame: 4 for 16-bit stereo, 1 for 8-bit mono.
        size_t bytesPer = size_t(mChannels) * mBits / 8;
        mRaw.resize(size_t(frames) * bytesPer);
        // The division drops any partial frame at the end of a short read.
        size_t got = mSource->Read(mRaw.data(), mRaw.size()) / bytesPer;
        size_t n = got * mChannels;
        for (size_t i = 0; i < n; ++i)
            out[i] = mBits == 8 ? int16_t((int(mRaw[i]) - 128) * 256) : int16_t(Le16(&mRaw[i * 2]));
        mPos += got;
        if (got < size_t(frames))
            mFrames = mPos; // the file is shorter than its header says
        return int(got);
    }

    bool SeekFrame(uint64_t frame) override
    {
        // Seeking past the end lands at the end, so the next Read returns 0.
        if (frame > mFrames)
            frame = mFrames;
        // Frame 1000 of 16-bit stereo lies 4000 bytes past mDataStart. mPos changes only when the
        // seek succeeds.
        if (!mSource->Seek(mDataStart + int64_t(frame * mChannels * mBits / 8), 0))
            return false;
        mPos = frame;
        return true;
    }

    uint64_t TotalFrames() override { return mFrames; }

private:
    std::unique_ptr<ByteSource> mSource;
    int mBits;
    int64_t mDataStart;
    uint64_t mFrames;
    uint64_t mPos = 0;
    std::vector<uint8_t> mRaw;
};

} // namespace

std::unique_ptr<PcmDecoder> OpenWavDecoder(std::unique_ptr<ByteSource> source)
{
    if (!source)
        return nullptr;
    uint8_t head[12];
    // The 12-byte RIFF header must name RIFF at the start and WAVE at offset 8. Anything else is
    // not a WAV.
    if (source->Read(head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return nullptr;
    int channels = 0, rate = 0, bits = 0;
    for (;;) {
        uint8_t ch[8];
        if (source->Read(ch, 8) != 8)
            return nullptr;
        uint32_t size = Le32(ch + 4);
        // Chunks are padded to an even length. A 17-byte chunk is followed by one pad byte, so the
        // next header lies 18 bytes past this chunk's data.
        int64_t next = source->Tell() + int64_t(size) + (size & 1);
        if (std::memcmp(ch, "fmt ", 4) == 0) {
            uint8_t f[16];
            // Only the first 16 bytes of fmt are read. The seek to next skips any extension bytes.
            if (size < 16 || source->Read(f, 16) != 16)
                return nullptr;
            // Format tag 1 is integer PCM. Every other tag is refused.
            if (Le16(f) != 1)
                return nullptr;
            channels = Le16(f + 2);
            rate = int(Le32(f + 4));
            bits = Le16(f + 14);
            if (channels < 1 || channels > 2 || (bits != 8 && bits != 16) || rate < 100 || rate > 200000)
                return nullptr;
        } else if (std::memcmp(ch, "data", 4) == 0) {
            // A data chunk that comes before any fmt chunk cannot be interpreted, so the file is
            // refused.
            if (!channels)
                return nullptr;
            int64_t start = source->Tell();
            // The data ends where the file ends when the header claims more.
            int64_t size64 = size;
            // When the source cannot seek to its end, the size in the header is taken as it
            // stands.
            if (source->Seek(0, 2)) {
                int64_t end = source->Tell();
                if (end - start < size64)
                    size64 = end - start;
                if (!source->Seek(start, 0))
                    return nullptr;
            }
            // For example, 10000 bytes of 16-bit stereo give 2500 frames. A trailing partial frame
            // is dropped.
            uint64_t frames = uint64_t(size64) / (uint64_t(channels) * bits / 8);
            return std::unique_ptr<PcmDecoder>(new WavDecoder(std::move(source), channels, rate, bits, start, frames));
        }
        if (!source->Seek(next, 0))
            return nullptr;
    }
}

} // namespace plat
