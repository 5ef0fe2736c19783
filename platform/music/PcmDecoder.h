#pragma once
// Decoders of sound and music files into interleaved signed 16-bit frames: our own WAV reader,
// Ogg Vorbis (Tremor), MP3 (mpg123) and module music (libopenmpt). Input comes through a
// ByteSource, so files may come from the disk or from the program's archive.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual size_t Read(void* dst, size_t bytes) = 0;
    // whence: 0 start, 1 current, 2 end (as fseek). False on failure.
    virtual bool Seek(int64_t offset, int whence) = 0;
    virtual int64_t Tell() = 0;
    virtual bool CanSeek() const { return true; }
};

// A file on disk, by program path (mapped with MapPath).
class DiskSource : public ByteSource {
public:
    static std::unique_ptr<DiskSource> Open(const std::string& programPath);
    ~DiskSource() override;
    size_t Read(void* dst, size_t bytes) override;
    bool Seek(int64_t offset, int whence) override;
    int64_t Tell() override;

private:
    explicit DiskSource(std::FILE* f) : mFile(f) { }
    std::FILE* mFile;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const void* data, size_t size) : mData(static_cast<const uint8_t*>(data)), mSize(size) { }
    size_t Read(void* dst, size_t bytes) override;
    bool Seek(int64_t offset, int whence) override;
    int64_t Tell() override { return int64_t(mPos); }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

// Reads the whole remaining source (bounded by limit bytes); false when it is larger.
bool ReadAll(ByteSource& source, std::vector<uint8_t>* out, size_t limit = size_t(256) << 20);

class PcmDecoder {
public:
    virtual ~PcmDecoder() = default;
    int Channels() const { return mChannels; }
    int Rate() const { return mRate; }
    // Up to frames frames of Channels() interleaved samples; 0 at the end (or on an error).
    virtual int Read(int16_t* out, int frames) = 0;
    virtual bool SeekFrame(uint64_t frame) = 0;
    // Total frames, 0 when unknown.
    virtual uint64_t TotalFrames() { return 0; }
    // Decoders that loop by themselves (modules) take the wish here and return true.
    virtual bool SetLooping(bool) { return false; }

protected:
    int mChannels = 2;
    int mRate = 44100;
};

// PCM WAV (format 1, 1-2 channels, 8 or 16 bits). Null when the file is not such a WAV.
std::unique_ptr<PcmDecoder> OpenWavDecoder(std::unique_ptr<ByteSource> source);
// Ogg Vorbis through Tremor over the source's read/seek/tell (seek fails when !CanSeek()).
std::unique_ptr<PcmDecoder> OpenOggDecoder(std::unique_ptr<ByteSource> source);
std::unique_ptr<PcmDecoder> OpenMp3Decoder(std::unique_ptr<ByteSource> source);

// Module music rendered at 44100 Hz stereo; adds order positions and amplification.
class ModuleDecoder : public PcmDecoder {
public:
    static std::unique_ptr<ModuleDecoder> Open(ByteSource& source);
    ~ModuleDecoder() override;
    int Read(int16_t* out, int frames) override;
    bool SeekFrame(uint64_t frame) override;
    bool SetLooping(bool loop) override;
    void SetOrder(int order);
    void SetGainMillibel(int32_t gain);

private:
    explicit ModuleDecoder(void* module) : mModule(module) { }
    void* mModule;
};

// Opens by file extension: ".wav", ".ogg", ".mp3"; anything else is tried as module music.
std::unique_ptr<PcmDecoder> OpenDecoderByName(const std::string& programPath);

// Decodes a whole file into 16-bit frames; false when nothing decodes.
struct DecodedSound {
    int channels = 2;
    int rate = 44100;
    std::vector<int16_t> samples; // interleaved
};
bool DecodeWhole(PcmDecoder& decoder, DecodedSound* out, size_t maxFrames = size_t(64) << 20);

} // namespace plat
