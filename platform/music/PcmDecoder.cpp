/*
 * Opens sound files from disk or memory as byte sources and turns them into PCM decoders.
 * OpenDecoderByName picks a decoder from the file extension over a DiskSource. ReadAll drains a
 * byte source into memory and DecodeWhole drains a decoder; both have a size cap, so an oversized
 * input fails instead of growing without bound.
 */
#include "platform/music/PcmDecoder.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/fs/FileSystem.h"

namespace plat {

std::unique_ptr<DiskSource> DiskSource::Open(const std::string& programPath)
{
    std::FILE* f = OpenFileForReading(programPath); // a FIFO at the name must not block
    if (!f)
        return nullptr;
    return std::unique_ptr<DiskSource>(new DiskSource(f));
}

DiskSource::~DiskSource()
{
    std::fclose(mFile);
}

size_t DiskSource::Read(void* dst, size_t bytes)
{
    return std::fread(dst, 1, bytes, mFile);
}

bool DiskSource::Seek(int64_t offset, int whence)
{
    // Whence codes 1 and 2 map to SEEK_CUR and SEEK_END, and any other value seeks from the start.
    // fseeko takes an off_t, so offsets beyond 2 GiB work where off_t is 64 bits.
    return fseeko(mFile, off_t(offset), whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : SEEK_SET) == 0;
}

int64_t DiskSource::Tell()
{
    return int64_t(ftello(mFile));
}

size_t MemorySource::Read(void* dst, size_t bytes)
{
    // Seek keeps mPos within 0..mSize, so mSize - mPos never wraps. At the end n is 0, and that is
    // how Read reports the end of the data.
    size_t n = std::min(bytes, mSize - mPos);
    if (n)
        std::memcpy(dst, mData + mPos, n);
    mPos += n;
    return n;
}

bool MemorySource::Seek(int64_t offset, int whence)
{
    int64_t base = whence == 1 ? int64_t(mPos) : whence == 2 ? int64_t(mSize) : 0;
    int64_t p = base + offset;
    // The end itself (p == mSize) is a valid position. Positions before the start or past the end
    // are refused, and mPos is left unchanged.
    if (p < 0 || p > int64_t(mSize))
        return false;
    mPos = size_t(p);
    return true;
}

bool ReadAll(ByteSource& source, std::vector<uint8_t>* out, size_t limit)
{
    // The vector is cleared first, so it only ever holds this source's bytes, read in 16 KiB
    // chunks.
    out->clear();
    uint8_t chunk[16384];
    for (;;) {
        size_t n = source.Read(chunk, sizeof chunk);
        if (n == 0)
            return true;
        // The check comes before appending, so on failure out never exceeds limit. With the
        // default 256 MiB cap, a 300 MiB source fails once the total would pass 256 MiB.
        if (out->size() + n > limit)
            return false;
        out->insert(out->end(), chunk, chunk + n);
    }
}

std::unique_ptr<PcmDecoder> OpenDecoderByName(const std::string& programPath)
{
    std::string ext;
    // The extension is whatever follows the last dot, lowercased. "Theme.OGG" picks the Ogg
    // decoder, and a name with no dot goes to the module loader.
    size_t dot = programPath.rfind('.');
    if (dot != std::string::npos)
        ext = programPath.substr(dot + 1);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    std::unique_ptr<DiskSource> src = DiskSource::Open(programPath);
    if (!src)
        return nullptr;
    if (ext == "wav")
        return OpenWavDecoder(std::move(src));
    if (ext == "ogg")
        return OpenOggDecoder(std::move(src));
    if (ext == "mp3")
        return OpenMp3Decoder(std::move(src));
    // ModuleDecoder::Open only borrows the source. src is destroyed, which closes the file, when
    // this function returns.
    return ModuleDecoder::Open(*src);
}

bool DecodeWhole(PcmDecoder& decoder, DecodedSound* out, size_t maxFrames)
{
    out->channels = decoder.Channels();
    out->rate = decoder.Rate();
    out->samples.clear();
    int16_t chunk[8192];
    // Frames per chunk are 8192 samples divided by the channel count, for example 4096 frames for
    // stereo, so each Read fits in the chunk.
    int per = int(sizeof chunk / sizeof chunk[0]) / decoder.Channels();
    size_t frames = 0;
    for (;;) {
        int n = decoder.Read(chunk, per);
        if (n <= 0)
            break;
        frames += size_t(n);
        // Fails as soon as the running total passes maxFrames, before those samples are appended.
        if (frames > maxFrames)
            return false;
        out->samples.insert(out->samples.end(), chunk, chunk + size_t(n) * decoder.Channels());
    }
    // A decoder that yields no frames at all counts as a failure.
    return frames > 0;
}

} // namespace plat
