/*
 * Loads sound effects into per-id buffers and hands out channels that play them. LoadSoundFile
 * tries a cache file in the per-user folder first, then a plain .wav, then .mp3 (only when music
 * goes through FMod), .ogg and .au. After a successful decode it writes a cache file that records
 * the source's name and modification time, so a changed source is decoded again. OpenChannel
 * duplicates a loaded buffer into a free or discarded slot and applies the sound's base pan and
 * volume. Without a device, loading succeeds with no buffer and channels stay silent.
 */
#include "engine/sound/DSoundManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/PakInterface.h"
#include "engine/core/Paths.h"
#include "engine/sound/DSoundInstance.h"
#include "engine/sound/FMOD_INSTANCE.h"
#include "engine/sound/WaveFile.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/SoundDevice.h"
#include "platform/fs/FileSystem.h"
#include "platform/music/PcmDecoder.h"
#include "platform/time/Clock.h"

namespace Kivo {

namespace {

// Every buffer made by CreateBuffer gets these flags.
constexpr uint32_t kBufferFlags = plat::kDsbStatic | plat::kDsbLocSoftware | plat::kDsbCtrlFrequency |
    plat::kDsbCtrlPan | plat::kDsbCtrlVolume | plat::kDsbGlobalFocus; // 0x80EA

bool BadId(int id)
{
    // The unsigned compare also rejects negative ids, since -1 becomes the largest unsigned value.
    return unsigned(id) >= unsigned(DSoundManager::kMaxSounds);
}

// Closes an archive file handle on every path out of a reader.
class PakFile {
public:
    PakFile(const std::string& name, const char* mode) : mHandle(PakFOpen(name.c_str(), mode)) { }
    ~PakFile() { Close(); }
    PakFile(const PakFile&) = delete;
    PakFile& operator=(const PakFile&) = delete;
    PakFileHandle* Get() const { return mHandle; }
    explicit operator bool() const { return mHandle != nullptr; }
    void Close()
    {
        if (mHandle)
            PakFClose(mHandle);
        mHandle = nullptr;
    }
    // A zero-byte read succeeds without touching the handle.
    bool ReadExact(void* dst, size_t bytes) { return bytes == 0 || PakFRead(dst, 1, bytes, mHandle) == bytes; }
    // Measures the file by seeking to the end and back, so the read position is left where it was.
    long Size()
    {
        long here = PakFTell(mHandle);
        PakFSeek(mHandle, 0, SEEK_END);
        long size = PakFTell(mHandle);
        PakFSeek(mHandle, here, SEEK_SET);
        return size;
    }

private:
    PakFileHandle* mHandle;
};

uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
// Example: the bytes 01 02 03 04 give 0x04030201 here and 0x01020304 from Be32.
uint32_t Le32(const uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

using W = WaveFile;

// The Ogg decoder reads through the archive file functions; seeks pass the low 32 bits on.
class PakSource : public plat::ByteSource {
public:
    explicit PakSource(PakFileHandle* h) : mHandle(h) { }
    ~PakSource() override { PakFClose(mHandle); }
    size_t Read(void* dst, size_t bytes) override { return PakFRead(dst, 1, bytes, mHandle); }
    bool Seek(int64_t offset, int whence) override
    {
        // Example: an offset of 0x100000010 is passed on as 0x10.
        return PakFSeek(mHandle, long(int32_t(uint32_t(offset))), whence) == 0;
    }
    int64_t Tell() override { return PakFTell(mHandle); }

private:
    PakFileHandle* mHandle;
};

// Expands one 8-bit code into a signed sample. For example, c = 0xFF gives m = 0xFF and a
// magnitude of 0, so the sample is 0. c = 0x00 gives m = 0x80 and a magnitude of 40672 - 32768 =
// 7904, which is negative and times 4 gives -31616.
int32_t MuLaw(uint8_t c)
{
    // Setting the top bit maps a code and its opposite-sign twin onto the same magnitude; the sign
    // is applied afterwards from c.
    int32_t m = c | 0x80;
    int32_t magnitude;
    if (m >= 0xF0)
        magnitude = 510 - 2 * m;
    else if (m >= 0xE0)
        magnitude = 988 - 4 * m;
    else if (m >= 0xD0)
        magnitude = 1880 - 8 * m;
    else if (m >= 0xC0)
        magnitude = 3536 - 16 * m;
    else if (m >= 0xB0)
        magnitude = 6592 - 32 * m;
    else if (m >= 0xA0)
        magnitude = 12192 - 64 * m;
    else if (m >= 0x90)
        magnitude = 22368 - 128 * m;
    else
        magnitude = 40672 - 256 * m;
    return magnitude * (c >= 0x80 ? 1 : -1) * 4;
}

// Example: "a/b\\c.wav" gives "a/b", and a bare name gives an empty string.
std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace

DSoundManager::DSoundManager(plat::Window* window, bool musicThroughFMod) : mUsingFMod(musicThroughFMod)
{
    std::fill(std::begin(mBaseVolumes), std::end(mBaseVolumes), 1.0);
    // No window: sound is off and everything works silently.
    if (!window)
        return;
    // If the device cannot be created, the manager is left without one, just as when there is no
    // window.
    if (plat::SoundFailed(plat::SoundDevice::Create(&mDirectSound))) {
        mDirectSound.reset();
        return;
    }
    Init(window);
}

// A device created by the caller goes through Init with no window.
DSoundManager::DSoundManager(std::unique_ptr<plat::SoundDevice> device, bool musicThroughFMod)
    : mDirectSound(std::move(device)), mUsingFMod(musicThroughFMod)
{
    std::fill(std::begin(mBaseVolumes), std::end(mBaseVolumes), 1.0);
    if (mDirectSound)
        Init(nullptr);
}

void DSoundManager::Init(plat::Window* window)
{
    // mFMod is set only here, and Init runs only with a device, so it stays null when there is no
    // device.
    if (mUsingFMod) {
        mFMod = FMOD_INSTANCE::Acquire();
        mFMod->FSOUND_SetHWND(window);
        mFMod->FSOUND_SetBufferSize(200);
        mFMod->FSOUND_Init(44100, 64, 2);
    }
    // If the priority level is refused, the normal level is set and no primary buffer is created.
    if (plat::SoundFailed(mDirectSound->SetCooperativeLevel(window, plat::kDsSclPriority))) {
        mDirectSound->SetCooperativeLevel(window, plat::kDsSclNormal);
        return;
    }
    plat::BufferDesc desc;
    desc.flags = plat::kDsbPrimaryBuffer;
    if (!plat::SoundFailed(mDirectSound->CreateSoundBuffer(desc, &mPrimaryBuffer))) {
        plat::WaveFormat format; // PCM, 2 channels, 44100 Hz, 16 bits
        mPrimaryBuffer->SetFormat(format);
    }
}

DSoundManager::~DSoundManager()
{
    // Channels are deleted before the sound buffers they were duplicated from. FMod is closed only
    // when Init has run.
    DeleteAllChannels();
    for (auto& b : mSoundBuffers)
        b.reset();
    mPrimaryBuffer.reset();
    if (mDirectSound && mFMod)
        mFMod->FSOUND_Close();
    mDirectSound.reset();
    if (mFMod)
        FMOD_INSTANCE::Release();
}

plat::AudioMixer& DSoundManager::Mixer() const
{
    // Without a device the system mixer is used, so the wave-volume calls still work.
    return mDirectSound ? mDirectSound->Mixer() : plat::AudioOutput::Mixer();
}

bool DSoundManager::HasDevice()
{
    return mDirectSound != nullptr;
}

int DSoundManager::FindSoundByFileName(const std::string& fileName)
{
    // A name that is already loaded is reused. Empty names are skipped, so an empty fileName never
    // matches a free slot.
    for (int id = 0; id < kMaxSounds; ++id)
        if (!mFileNames[id].empty() && mFileNames[id] == fileName)
            return id;
    // A new name takes the highest free id, whereas FindFreeSoundId searches from the lowest. A
    // failed load gives -1.
    for (int id = kMaxSounds - 1; id >= 0; --id) {
        if (!mSoundBuffers[id])
            return LoadSoundFile(id, fileName) ? id : -1;
    }
    return -1;
}

int32_t DSoundManager::VolumeToAttenuation(double volume)
{
    // A product of volumes above 1 would give a positive attenuation the device refuses.
    double v = std::clamp(volume, 0.0, 1.0);
    // Example: a volume of 1 gives 0, 0.5 gives (log10 5.5 - 1) x 2333 = -605, and 0 gives -2333.
    int32_t db = int32_t((std::log10(9.0 * v + 1.0) - 1.0) * 2333.0);
    // Anything below -2000 becomes -10000, so any volume under about 0.043 is silent.
    return db < -2000 ? -10000 : db;
}

void DSoundManager::SetEffectsVolume(double volume)
{
    mEffectsVolume = volume;
    // Open channels take the new effects volume at once.
    for (DSoundInstance* c : mChannels)
        if (c)
            c->ApplyVolume();
}

bool DSoundManager::SetDefaultVolume(int soundId, double volume)
{
    if (BadId(soundId))
        return false;
    // Only channels opened afterwards get the new base value; channels already open keep theirs.
    // The same holds for pan.
    mBaseVolumes[soundId] = volume;
    return true;
}

bool DSoundManager::SetDefaultPan(int soundId, int32_t pan)
{
    if (BadId(soundId))
        return false;
    mBasePans[soundId] = pan;
    return true;
}

SoundInstance* DSoundManager::OpenChannel(int soundId)
{
    if (BadId(soundId))
        return nullptr;
    uint32_t now = plat::TickMs();
    // At most once a second, every discarded channel is deleted.
    if (now - mLastReleaseCheck > 1000) {
        for (DSoundInstance*& c : mChannels) {
            if (c && c->IsDiscarded()) {
                delete c;
                c = nullptr;
            }
        }
        mLastReleaseCheck = now;
    }
    int slot = -1;
    // The first slot that is empty or discarded is used, and a discarded channel there is deleted
    // to make room. When every slot is busy, no channel is given.
    for (int i = 0; i < kMaxChannels && slot < 0; ++i) {
        if (!mChannels[i]) {
            slot = i;
        } else if (mChannels[i]->IsDiscarded()) {
            delete mChannels[i];
            mChannels[i] = nullptr;
            slot = i;
        }
    }
    if (slot < 0)
        return nullptr;
    // With a device, a sound that is not loaded gives no channel. Without a device, a channel with
    // no buffer is made and stays silent.
    if (mDirectSound && !mSoundBuffers[soundId])
        return nullptr;
    auto* channel = new DSoundInstance(this, mSoundBuffers[soundId].get());
    if (channel->DuplicationFailed()) {
        delete channel;
        return nullptr;
    }
    mChannels[slot] = channel;
    // Pan is applied before volume, and both come from the sound's base values.
    channel->SetDefaultPan(mBasePans[soundId]);
    channel->SetDefaultVolume(mBaseVolumes[soundId]);
    return channel;
}

void DSoundManager::UnloadAllSounds()
{
    for (auto& b : mSoundBuffers)
        b.reset();
}

void DSoundManager::DeleteAllChannels()
{
    for (DSoundInstance*& c : mChannels) {
        delete c;
        c = nullptr;
    }
}

double DSoundManager::GetSystemWaveVolume()
{
    // The mixer's range of 0 to 65535 is mapped onto 0 to 1.
    return Mixer().MasterVolume() / 65535.0;
}

void DSoundManager::SetSystemWaveVolume(double volume)
{
    double v = std::clamp(volume, 0.0, 1.0);
    // Example: 0.5 gives 32767.
    Mixer().SetMasterVolume(uint16_t(v * 65535.0));
}

void DSoundManager::ReservedHook() { }

void DSoundManager::AttachToWindow(plat::Window* window, bool)
{
    // Only the normal level is set here, and the second argument is ignored.
    if (mDirectSound)
        mDirectSound->SetCooperativeLevel(window, plat::kDsSclNormal);
}

void DSoundManager::StopAllChannels()
{
    for (DSoundInstance* c : mChannels) {
        if (!c)
            continue;
        // Stop clears auto-release. Restoring it lets a channel that was meant to release itself
        // be reclaimed now that it has stopped.
        bool keep = c->GetAutoRelease();
        c->Stop();
        c->SetAutoRelease(keep);
    }
}

int DSoundManager::FindFreeSoundId()
{
    for (int id = 0; id < kMaxSounds; ++id)
        if (!mSoundBuffers[id])
            return id;
    return -1;
}

uint32_t DSoundManager::GetLoadedSoundCount()
{
    uint32_t n = 0;
    for (auto& b : mSoundBuffers)
        n += b ? 1 : 0;
    return n;
}

plat::SoundBuffer* DSoundManager::GetSoundBuffer(int soundId) const
{
    return BadId(soundId) ? nullptr : mSoundBuffers[soundId].get();
}

uint32_t DSoundManager::GetDataSize(int soundId) const
{
    return BadId(soundId) ? 0 : mDataSizes[soundId];
}

bool DSoundManager::CreateBuffer(int soundId, int channels, uint32_t rate, int bits, uint32_t bytes)
{
    // The slot is emptied first, so any failure leaves this id with no buffer.
    mSoundBuffers[soundId].reset();
    if (!mDirectSound)
        return false;
    plat::WaveFormat format;
    format.formatTag = 1;
    format.channels = uint16_t(channels);
    format.samplesPerSec = rate;
    format.bitsPerSample = uint16_t(bits);
    // Example: 2 channels of 16 bits at 44100 Hz give a block of 4 bytes and 176400 bytes per
    // second.
    format.blockAlign = uint16_t(channels * bits / 8);
    format.avgBytesPerSec = format.blockAlign * rate;
    plat::BufferDesc desc;
    desc.flags = kBufferFlags;
    desc.bufferBytes = bytes;
    desc.format = &format;
    if (plat::SoundFailed(mDirectSound->CreateSoundBuffer(desc, &mSoundBuffers[soundId]))) {
        mSoundBuffers[soundId].reset();
        return false;
    }
    // The size is stored only on success; WriteCachedWave later locks this many bytes.
    mDataSizes[soundId] = bytes;
    return true;
}

bool DSoundManager::StaysInFolder(const std::string& relativeName)
{
    size_t start = 0;
    for (;;) {
        size_t end = relativeName.find_first_of("\\/", start);
        // Each component between slashes is checked, and only a component equal to ".." fails. So
        // "a..b" passes and "sfx/../x" does not.
        if (relativeName.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

std::string DSoundManager::CacheFileName(const std::string& name)
{
    // A relative name has at least three characters, no leading slash, and no colon as its second
    // character.
    bool relative = name.size() >= 3 && name[0] != '\\' && name[0] != '/' && name[1] != ':';
    std::string appData = GetAppDataDirectory();
    // Only the per-user folder holds cache files: never the working folder, never a name that
    // climbs out of the cache folder.
    if (!relative || appData.empty() || !StaysInFolder(name))
        return std::string();
    // Example: "sounds\\boom" maps to the per-user folder followed by "cached\\sounds\\boom.wav".
    return appData + "cached\\" + name + ".wav";
}

bool DSoundManager::LoadSoundFile(int soundId, const std::string& fileName)
{
    if (BadId(soundId))
        return false;
    UnloadSound(soundId);
    // Without a device, loading reports success with no buffer, and the name is not recorded.
    if (!mDirectSound)
        return true;
    mFileNames[soundId] = fileName;
    std::string cache = CacheFileName(fileName);
    if (!cache.empty()) {
        if (ReadCachedWave(soundId, cache))
            return true;
        // The cache folder is made before decoding, so the cache file can be written afterwards.
        MakeDirectories(FolderOf(cache), 0700);
    }
    // A loose .wav has to match the layout ReadCachedWave accepts: PCM with 1 or 2 channels of 8
    // or 16 bits.
    if (ReadCachedWave(soundId, fileName + ".wav"))
        return true;
    std::string source;
    // DecodeMp3 fails without the FMod instance, so MP3 is tried only when music goes through
    // FMod.
    if (mUsingFMod && DecodeMp3(soundId, fileName + ".mp3"))
        source = fileName + ".mp3";
    else if (DecodeOgg(soundId, fileName + ".ogg"))
        source = fileName + ".ogg";
    else if (ReadAuFile(soundId, fileName + ".au"))
        source = fileName + ".au";
    if (source.empty()) {
        // A name that did not load is not remembered, so a later search does not find it.
        mFileNames[soundId].clear();
        return false;
    }
    // The cache records the file that actually loaded, so that file's time is what gets checked on
    // the next load.
    if (!cache.empty())
        WriteCachedWave(soundId, cache, source);
    return true;
}

void DSoundManager::UnloadSound(int soundId)
{
    if (BadId(soundId) || !mSoundBuffers[soundId])
        return;
    mSoundBuffers[soundId].reset();
    // Clearing the name stops FindSoundByFileName from returning an id that is no longer loaded.
    mFileNames[soundId].clear();
}

bool DSoundManager::GetSourceFileTime(const std::string& fileName, uint64_t* fileTime)
{
    *fileTime = 0;
    plat::FileStatus st;
    // On any failure the time stays 0, which is also the value a cache stores for a source that
    // was missing when it was written.
    if (!plat::GetFileStatus(fileName, st) || st.kind != plat::EntryKind::File)
        return false;
    // 100 ns steps since 1601, as the cache files store them.
    int64_t secs = st.modifiedSeconds + 11644473600LL;
    if (secs < 0)
        return false;
    *fileTime = uint64_t(secs) * 10000000ULL + uint64_t(st.modifiedNanoseconds / 100);
    return true;
}

bool DSoundManager::ReadWaveBytes(const std::string& fileName, std::string& bytes)
{
    // A cache file in the per-user folder is read as every per-user file is.
    const std::string appData = GetAppDataDirectory();
    if (!appData.empty() && fileName.size() > appData.size() && fileName.compare(0, appData.size(), appData) == 0)
        return plat::ReadPrivateFile(fileName, bytes, kMaxWaveFileBytes);
    PakFile f(fileName, "rb");
    if (!f)
        return false;
    const long size = f.Size();
    // A negative size (a failed tell) is refused, and so is any file over kMaxWaveFileBytes, as
    // for per-user files.
    if (size < 0 || uint64_t(size) > kMaxWaveFileBytes)
        return false;
    bytes.resize(size_t(size));
    return f.ReadExact(&bytes[0], bytes.size());
}

bool DSoundManager::ReadCachedWave(int soundId, const std::string& fileName)
{
    if (BadId(soundId))
        return false;
    std::string file;
    if (!ReadWaveBytes(fileName, file))
        return false;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(file.data());
    const size_t fileSize = file.size();
    size_t pos = 0;
    // Hands out the next n bytes, or null if fewer remain. pos never passes fileSize, so fileSize
    // - pos cannot wrap.
    auto take = [&](size_t n) -> const uint8_t* {
        if (n > fileSize - pos)
            return nullptr;
        const uint8_t* at = bytes + pos;
        pos += n;
        return at;
    };
    const uint8_t* head = take(12);
    if (!head || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return false;
    // Without a fmt chunk the data is read as mono 16-bit at 22050 Hz. A key of 0 means the data
    // is not scrambled.
    int channels = 1, bits = 16;
    uint32_t rate = 22050;
    uint8_t key = 0;
    if (pos >= fileSize)
        return false;
    uint32_t dataSize = 0;
    for (;;) {
        const uint8_t* chunk = take(8);
        if (!chunk)
            return false;
        uint32_t size = Le32(chunk + 4);
        // After a chunk is handled, pos jumps to its declared end, so unknown chunks and any extra
        // fmt bytes are skipped.
        const size_t chunkStart = pos;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            const uint8_t* fmt = take(16);
            // Only format 1 (PCM) is accepted.
            if (!fmt || Le16(fmt) != 1)
                return false;
            channels = Le16(fmt + 2);
            rate = Le32(fmt + 4);
            bits = Le16(fmt + 14);
            if (channels < 1 || channels > 2 || (bits != 8 && bits != 16))
                return false;
        } else if (std::memcmp(chunk, "dep ", 4) == 0) {
            const uint8_t* len = take(2);
            if (!len)
                return false;
            const uint8_t* name = take(Le16(len));
            const uint8_t* time = name ? take(8) : nullptr;
            if (!time)
                return false;
            // The stored time is read as two little-endian halves. A source that is now missing
            // reads as 0, so it still matches a cache written while it was missing.
            uint64_t stored = Le32(time) | (uint64_t(Le32(time + 4)) << 32), current = 0;
            GetSourceFileTime(std::string(reinterpret_cast<const char*>(name), Le16(len)), &current);
            if (stored != current)
                return false; // the source changed: decode it again
        } else if (std::memcmp(chunk, "xor ", 4) == 0) {
            const uint8_t* k = take(1);
            if (!k)
                return false;
            key = *k;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            dataSize = size;
            // The data chunk ends the walk, and its size is checked against the bytes that remain.
            break;
        }
        // A chunk must end before the file does, because a data chunk still has to follow it.
        if (uint64_t(chunkStart) + size >= fileSize)
            return false;
        pos = chunkStart + size;
    }
    if (dataSize > fileSize - pos)
        return false;
    if (!CreateBuffer(soundId, channels, rate, bits, dataSize))
        return false;
    plat::SoundBuffer* b = mSoundBuffers[soundId].get();
    void* p = nullptr;
    uint32_t n = 0;
    if (plat::SoundFailed(b->Lock(0, dataSize, &p, &n, nullptr, nullptr, 0))) {
        mSoundBuffers[soundId].reset();
        return false;
    }
    // The lock may return a different length than was asked for. The bytes are copied and kept
    // only when every locked byte lies within the file; otherwise the buffer is dropped.
    const bool whole = n <= fileSize - pos;
    uint8_t* out = static_cast<uint8_t*>(p);
    if (whole)
        std::memcpy(out, bytes + pos, n);
    // The key undoes the scrambling that WriteCachedWave applied.
    if (key)
        for (uint32_t i = 0; i < n; ++i)
            out[i] ^= key;
    b->Unlock(p, n, nullptr, 0);
    if (!whole)
        mSoundBuffers[soundId].reset();
    return whole;
}

bool DSoundManager::DecodeMp3(int soundId, const std::string& fileName)
{
    if (BadId(soundId) || !mFMod)
        return false;
    FMOD_INSTANCE::SAMPLE* sample = mFMod->FSOUND_Sample_Load(-1, fileName.c_str(), 0, 0, 0);
    if (!sample)
        return false;
    unsigned mode = mFMod->FSOUND_Sample_GetMode(sample);
    int channels = (mode & plat::fmod::kMono) ? 1 : 2;
    int bits = (mode & plat::fmod::k8Bits) ? 8 : 16;
    int rate = 0;
    mFMod->FSOUND_Sample_GetDefaults(sample, &rate, nullptr, nullptr, nullptr);
    // The length in samples is multiplied by the bytes per sample across channels, so 1000 stereo
    // 16-bit samples give 4000 bytes.
    uint64_t length = uint64_t(mFMod->FSOUND_Sample_GetLength(sample)) * (channels * bits / 8);
    // A length over 0x7FFFFFFF, a rate that is not positive, or a failed buffer each free the
    // sample and fail.
    if (length > 0x7FFFFFFF || rate <= 0 || !CreateBuffer(soundId, channels, uint32_t(rate), bits, uint32_t(length))) {
        mFMod->FSOUND_Sample_Free(sample);
        return false;
    }
    plat::SoundBuffer* b = mSoundBuffers[soundId].get();
    void* p = nullptr;
    uint32_t n = 0;
    bool ok = false;
    if (!plat::SoundFailed(b->Lock(0, uint32_t(length), &p, &n, nullptr, nullptr, 0))) {
        void *s1 = nullptr, *s2 = nullptr;
        unsigned l1 = 0, l2 = 0;
        if (mFMod->FSOUND_Sample_Lock(sample, 0, int(length), &s1, &s2, &l1, &l2)) {
            // Only the first locked region of the sample is copied, up to the size the buffer lock
            // returned.
            std::memcpy(p, s1, std::min<size_t>(l1, n));
            mFMod->FSOUND_Sample_Unlock(sample, s1, s2, l1, l2);
            ok = true;
        }
        b->Unlock(p, n, nullptr, 0);
    }
    // The sample is freed on every path once it has loaded.
    mFMod->FSOUND_Sample_Free(sample);
    if (!ok)
        mSoundBuffers[soundId].reset();
    return ok;
}

bool DSoundManager::DecodeOgg(int soundId, const std::string& fileName)
{
    if (BadId(soundId))
        return false;
    PakFileHandle* h = PakFOpen(fileName.c_str(), "rb");
    if (!h)
        return false;
    // PakSource takes the handle and closes it in its destructor.
    std::unique_ptr<plat::PcmDecoder> ogg = plat::OpenOggDecoder(std::make_unique<PakSource>(h));
    if (!ogg)
        return false;
    int channels = ogg->Channels();
    // Two bytes per sample per channel: 1000 stereo frames give 4000 bytes. An empty stream fails.
    uint64_t length = ogg->TotalFrames() * uint64_t(channels * 2);
    if (length == 0 || length > 0x7FFFFFFF ||
        !CreateBuffer(soundId, channels, uint32_t(ogg->Rate()), 16, uint32_t(length)))
        return false;
    plat::SoundBuffer* b = mSoundBuffers[soundId].get();
    void* p = nullptr;
    uint32_t n = 0;
    if (plat::SoundFailed(b->Lock(0, uint32_t(length), &p, &n, nullptr, nullptr, 0))) {
        mSoundBuffers[soundId].reset();
        return false;
    }
    // The buffer holds little-endian 16-bit samples, as the decoder gives them on this machine.
    int16_t* out = static_cast<int16_t*>(p);
    uint32_t frames = n / uint32_t(channels * 2), done = 0;
    while (done < frames) {
        // Reads at most 65536 frames at a time into the next unfilled frame. A read that returns
        // zero or less stops the loop, and the buffer is then dropped.
        int got = ogg->Read(out + size_t(done) * channels, int(std::min<uint32_t>(frames - done, 65536)));
        if (got <= 0)
            break;
        done += uint32_t(got);
    }
    b->Unlock(p, n, nullptr, 0);
    if (done < frames) {
        mSoundBuffers[soundId].reset();
        return false;
    }
    return true;
}

bool DSoundManager::ReadAuFile(int soundId, const std::string& fileName)
{
    if (BadId(soundId))
        return false;
    PakFile f(fileName, "rb");
    if (!f)
        return false;
    uint8_t head[24];
    if (!f.ReadExact(head, 24) || std::memcmp(head, ".snd", 4) != 0)
        return false;
    // After the magic, the header holds five big-endian words: data offset, data size, encoding,
    // rate and channel count.
    uint32_t offset = Be32(head + 4), size = Be32(head + 8), encoding = Be32(head + 12);
    uint32_t rate = Be32(head + 16), channels = Be32(head + 20);
    // Encoding 1 is expanded to 16 bits through MuLaw and encoding 2 is stored as 8 bits; any
    // other encoding fails.
    int bits = encoding == 1 ? 16 : encoding == 2 ? 8 : 0;
    if (!bits || channels < 1 || channels > 2)
        return false;
    long fileSize = f.Size();
    // An offset past the end fails; otherwise rest is the number of bytes that follow the offset.
    if (int64_t(offset) > fileSize)
        return false;
    // An unknown size (all ones), or one past the end, means the rest of the file.
    uint32_t rest = uint32_t(fileSize - long(offset));
    if (size > rest)
        size = rest;
    // Trims the data to whole frames, so 1001 bytes in stereo become 1000.
    size -= size % channels;
    if (PakFSeek(f.Get(), long(offset), SEEK_SET) != 0)
        return false;
    // For 16-bit output each input byte becomes two, so 1000 codes need 2000 bytes.
    uint64_t bytes = uint64_t(bits) * size / 8;
    if (!CreateBuffer(soundId, int(channels), rate, bits, uint32_t(bytes)))
        return false;
    std::vector<uint8_t> raw(size);
    bool whole = f.ReadExact(raw.data(), size);
    // The file is closed before the buffer is filled.
    f.Close();
    plat::SoundBuffer* b = mSoundBuffers[soundId].get();
    void* p = nullptr;
    uint32_t n = 0;
    if (!whole || plat::SoundFailed(b->Lock(0, uint32_t(bytes), &p, &n, nullptr, nullptr, 0))) {
        mSoundBuffers[soundId].reset();
        return false;
    }
    uint8_t* out = static_cast<uint8_t*>(p);
    for (uint32_t i = 0; i < size; ++i) {
        if (bits == 16) {
            uint16_t s = uint16_t(int16_t(MuLaw(raw[i])));
            // The sample is stored low byte first.
            out[2 * i] = uint8_t(s);
            out[2 * i + 1] = uint8_t(s >> 8);
        } else {
            out[i] = uint8_t(raw[i] ^ 0x80); // signed in the file, unsigned in the buffer
        }
    }
    if (plat::SoundFailed(b->Unlock(p, n, nullptr, 0))) {
        mSoundBuffers[soundId].reset();
        return false;
    }
    return true;
}

bool DSoundManager::WriteCachedWave(int soundId, const std::string& cacheFileName, const std::string& sourceFileName)
{
    if (cacheFileName.empty() || BadId(soundId) || !mSoundBuffers[soundId])
        return false;
    // The dep chunk stores the name length in 16 bits.
    if (sourceFileName.size() > 0xFFFF)
        return false;
    plat::SoundBuffer* b = mSoundBuffers[soundId].get();
    plat::WaveFormat format;
    b->GetFormat(&format);
    void* p = nullptr;
    uint32_t n = 0;
    // The whole stored data size is locked, and n, the length the lock returned, is what the
    // header and data chunk use.
    if (plat::SoundFailed(b->Lock(0, mDataSizes[soundId], &p, &n, nullptr, nullptr, 0)))
        return false;

    uint64_t sourceTime = 0;
    GetSourceFileTime(sourceFileName, &sourceTime);
    uint32_t nameLen = uint32_t(sourceFileName.size());
    std::vector<uint8_t> out;
    out.reserve(71 + nameLen + n);
    W::PutHeader(out, n, format.channels, format.samplesPerSec, format.blockAlign, format.bitsPerSample);
    W::PutTag(out, "dep ");
    // The dep chunk holds a 2-byte length, the name and 8 time bytes, so its size is the name
    // length plus 10, which is how ReadCachedWave reads it back.
    W::Put32(out, nameLen + 10);
    W::Put16(out, nameLen);
    out.insert(out.end(), sourceFileName.begin(), sourceFileName.end());
    W::Put32(out, uint32_t(sourceTime));
    W::Put32(out, uint32_t(sourceTime >> 32));
    W::PutTag(out, "xor ");
    W::Put32(out, 1);
    // A one-byte key chunk; the reader XORs the data with this key.
    out.push_back(kCacheKey);
    W::PutTag(out, "data");
    W::Put32(out, n);
    // Scramble a copy: the live buffer may be playing on another channel.
    const uint8_t* src = static_cast<const uint8_t*>(p);
    for (uint32_t i = 0; i < n; ++i)
        out.push_back(uint8_t(src[i] ^ kCacheKey));
    bool unlocked = !plat::SoundFailed(b->Unlock(p, n, nullptr, 0));

    // The result is false if either the write or the unlock failed.
    return W::Replace(cacheFileName, out) && unlocked;
}

} // namespace Kivo
