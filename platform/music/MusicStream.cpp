/*
 * Plays a decoder as a mixer stream by resampling it to the mix rate with linear interpolation.
 * Decoded frames gather in a buffer read through a 32.32 fixed-point position that advances by
 * mStep per output frame; Refill drops the frames already passed and appends more. mConsumed
 * counts source frames passed, for position reports, and SeekFrame resets the buffer and that
 * count. Looping uses the decoder's own loop when it has one, otherwise a seek back to frame 0
 * when decoding runs dry.
 */
#include "platform/music/MusicStream.h"

#include <algorithm>
#include <cstring>

namespace plat {

namespace {
constexpr int kDecodeFrames = 4096;
}

MusicStream::MusicStream(std::unique_ptr<PcmDecoder> decoder)
    : mDecoder(std::move(decoder)), mStep((uint64_t(mDecoder->Rate()) << 32) / kMixRate)
{
}

void MusicStream::SetLooping(bool loop)
{
    mLoop = loop;
    // The decoder reports whether it loops by itself; when it does, Refill never rewinds it.
    mDecoderLoops = mDecoder->SetLooping(loop);
}

void MusicStream::SeekFrame(uint64_t frame)
{
    mDecoder->SeekFrame(frame);
    mFrames = 0;
    mPos = 0;
    mEnded = false;
    mConsumed = frame;
}

// Keeps the frame under the read position and appends freshly decoded frames after it.
bool MusicStream::Refill()
{
    int ch = mDecoder->Channels();
    // Only whole frames before the one under the position are dropped, so interpolation still has
    // its left frame.
    size_t keep = size_t(mPos >> 32);
    if (keep > mFrames)
        keep = mFrames;
    mBuf.erase(mBuf.begin(), mBuf.begin() + keep * ch);
    mFrames -= keep;
    mPos -= uint64_t(keep) << 32;
    mBuf.resize((mFrames + kDecodeFrames) * ch);
    int n = mDecoder->Read(mBuf.data() + mFrames * ch, kDecodeFrames);
    // When the decoder is dry and does not loop itself, a loop restarts at frame 0 and the read is
    // tried once more.
    if (n <= 0 && mLoop && !mDecoderLoops && mDecoder->SeekFrame(0)) {
        mConsumed = 0;
        n = mDecoder->Read(mBuf.data() + mFrames * ch, kDecodeFrames);
    }
    if (n < 0)
        n = 0;
    mFrames += size_t(n);
    mBuf.resize(mFrames * ch);
    return n > 0;
}

int MusicStream::Render(int16_t* out, int frames)
{
    int ch = mDecoder->Channels();
    for (int i = 0; i < frames; ++i) {
        // Two frames from the position onward are needed to interpolate; refilling stops once the
        // decoder has nothing more.
        while (!mEnded && (mPos >> 32) + 1 >= mFrames) {
            if (!Refill())
                mEnded = true;
        }
        size_t idx = size_t(mPos >> 32);
        if (idx >= mFrames)
            return i;
        // At the last frame of an ended stream the frame is repeated instead of reading past the
        // buffer.
        size_t next = idx + 1 < mFrames ? idx + 1 : idx;
        // Only the top 16 bits of the fraction are used; a position halfway between frames 100 and
        // 200 gives 150.
        int32_t frac = int32_t((mPos >> 16) & 0xFFFF);
        for (int c = 0; c < 2; ++c) {
            // A mono source feeds both output sides.
            int cc = ch == 2 ? c : 0;
            int32_t a = mBuf[idx * ch + cc], b = mBuf[next * ch + cc];
            out[2 * i + c] = int16_t(a + int32_t((int64_t(b - a) * frac) >> 16));
        }
        uint64_t before = mPos >> 32;
        mPos += mStep;
        // Counts the whole frames crossed by this step, 0 or 1 at a step of half a frame.
        mConsumed += (mPos >> 32) - before;
    }
    return frames;
}

} // namespace plat
