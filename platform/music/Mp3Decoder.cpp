// MP3 through mpg123 over our byte source, always as signed 16-bit frames.
#include <mpg123.h>

#include <mutex>

#include "platform/music/PcmDecoder.h"

namespace plat {

namespace {

mpg123_ssize_t ReadCb(void* src, void* buf, size_t n)
{
    // The byte count the source returns is passed straight back to mpg123.
    return mpg123_ssize_t(static_cast<ByteSource*>(src)->Read(buf, n));
}

off_t SeekCb(void* src, off_t offset, int whence)
{
    auto* s = static_cast<ByteSource*>(src);
    // mpg123 expects the new absolute offset back, or -1 on failure.
    if (!s->CanSeek() || !s->Seek(offset, whence))
        return -1;
    return off_t(s->Tell());
}

class Mp3Decoder : public PcmDecoder {
public:
    explicit Mp3Decoder(std::unique_ptr<ByteSource> src) : mSource(std::move(src)) { }
    ~Mp3Decoder() override
    {
        if (mHandle) {
            mpg123_close(mHandle);
            mpg123_delete(mHandle);
        }
    }

    bool Open()
    {
        static std::once_flag once;
        std::call_once(once, [] { mpg123_init(); });
        int err = 0;
        mHandle = mpg123_new(nullptr, &err);
        if (!mHandle)
            return false;
        mpg123_param(mHandle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        // Every output format is first cleared, then each supported rate is allowed in mono or
        // stereo as signed 16-bit only.
        mpg123_format_none(mHandle);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; ++i)
            mpg123_format(mHandle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        if (mpg123_replace_reader_handle(mHandle, ReadCb, SeekCb, nullptr) != MPG123_OK)
            return false;
        if (mpg123_open_handle(mHandle, mSource.get()) != MPG123_OK)
            return false;
        long rate = 0;
        int channels = 0, enc = 0;
        if (mpg123_getformat(mHandle, &rate, &channels, &enc) != MPG123_OK)
            return false;
        // Only mono or stereo at 100 Hz or more is accepted.
        if (channels < 1 || channels > 2 || rate < 100)
            return false;
        mRate = int(rate);
        mChannels = channels;
        return true;
    }

    int Read(int16_t* out, int frames) override
    {
        unsigned char* p = reinterpret_cast<unsigned char*>(out);
        // A frame is channels × 2 bytes; mpg123 may return fewer bytes per call, so reading
        // repeats until the request is filled.
        size_t want = size_t(frames) * mChannels * 2, got = 0;
        while (got < want) {
            size_t done = 0;
            int r = mpg123_read(mHandle, p + got, want - got, &done);
            got += done;
            if (r == MPG123_NEW_FORMAT) {
                long rate;
                int ch, enc;
                mpg123_getformat(mHandle, &rate, &ch, &enc);
                // A stream whose rate or channel count changes partway ends there; a format notice
                // with the same format is skipped.
                if (rate != mRate || ch != mChannels)
                    break;
                continue;
            }
            if (r != MPG123_OK || done == 0)
                break;
        }
        // Whole frames only: 10 bytes of stereo data count as 2 frames.
        return int(got / (size_t(mChannels) * 2));
    }

    bool SeekFrame(uint64_t frame) override { return mpg123_seek(mHandle, off_t(frame), SEEK_SET) >= 0; }

    uint64_t TotalFrames() override
    {
        off_t n = mpg123_length(mHandle);
        // Unknown or failed lengths come back as 0.
        return n > 0 ? uint64_t(n) : 0;
    }

private:
    std::unique_ptr<ByteSource> mSource;
    mpg123_handle* mHandle = nullptr;
};

} // namespace

std::unique_ptr<PcmDecoder> OpenMp3Decoder(std::unique_ptr<ByteSource> source)
{
    if (!source)
        return nullptr;
    std::unique_ptr<Mp3Decoder> d(new Mp3Decoder(std::move(source)));
    if (!d->Open())
        return nullptr;
    return d;
}

} // namespace plat
