// Ogg Vorbis through Tremor's vorbisfile interface over our byte source.
#include <tremor/ivorbisfile.h>

#include "platform/music/PcmDecoder.h"

namespace plat {

namespace {

size_t ReadCb(void* ptr, size_t size, size_t n, void* src)
{
    if (size == 0)
        return 0;
    // Tremor asks for items of a given size and expects an item count back, so the byte count is
    // divided by the item size.
    return static_cast<ByteSource*>(src)->Read(ptr, size * n) / size;
}

int SeekCb(void* src, ogg_int64_t offset, int whence)
{
    auto* s = static_cast<ByteSource*>(src);
    if (!s->CanSeek())
        return -1;
    // Tremor takes 0 for success and -1 for failure.
    return s->Seek(offset, whence) ? 0 : -1;
}

int CloseCb(void*)
{
    // Closing is a no-op: the source is freed with the decoder.
    return 0;
} // the decoder owns the source and closes it itself

long TellCb(void* src)
{
    return long(static_cast<ByteSource*>(src)->Tell());
}

class OggDecoder : public PcmDecoder {
public:
    explicit OggDecoder(std::unique_ptr<ByteSource> src) : mSource(std::move(src)) { }
    ~OggDecoder() override
    {
        if (mOpen)
            ov_clear(&mFile);
    }

    bool Open()
    {
        ov_callbacks cb{ReadCb, SeekCb, CloseCb, TellCb};
        if (ov_open_callbacks(mSource.get(), &mFile, nullptr, 0, cb) != 0)
            return false;
        // Set as soon as the file opens, so the destructor clears it even when the format check
        // below refuses it.
        mOpen = true;
        vorbis_info* info = ov_info(&mFile, -1);
        // Only mono or stereo at 100..200000 Hz is accepted.
        if (!info || info->channels < 1 || info->channels > 2 || info->rate < 100 || info->rate > 200000)
            return false;
        mChannels = info->channels;
        mRate = int(info->rate);
        return true;
    }

    int Read(int16_t* out, int frames) override
    {
        char* p = reinterpret_cast<char*>(out);
        // Each frame is channels × 2 bytes; ov_read may return less than asked, so it is called
        // until the buffer is full or the stream ends.
        int want = frames * mChannels * 2, got = 0;
        while (got < want) {
            int section = 0;
            long n = ov_read(&mFile, p + got, want - got, &section);
            if (n <= 0)
                break;
            // A chained stream whose format changes is cut where it changes.
            vorbis_info* info = ov_info(&mFile, section);
            if (info && (info->channels != mChannels || info->rate != mRate))
                break;
            got += int(n);
        }
        // Whole frames only, as bytes divided by the frame size.
        return got / (mChannels * 2);
    }

    // ov_pcm_seek gives 0 on success.
    bool SeekFrame(uint64_t frame) override { return ov_pcm_seek(&mFile, ogg_int64_t(frame)) == 0; }

    uint64_t TotalFrames() override
    {
        ogg_int64_t t = ov_pcm_total(&mFile, -1);
        // Unknown or failed totals come back as 0.
        return t > 0 ? uint64_t(t) : 0;
    }

private:
    std::unique_ptr<ByteSource> mSource;
    OggVorbis_File mFile{};
    bool mOpen = false;
};

} // namespace

std::unique_ptr<PcmDecoder> OpenOggDecoder(std::unique_ptr<ByteSource> source)
{
    if (!source)
        return nullptr;
    std::unique_ptr<OggDecoder> d(new OggDecoder(std::move(source)));
    if (!d->Open())
        return nullptr;
    return d;
}

} // namespace plat
