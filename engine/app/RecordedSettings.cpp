/*
 * Routes each settings read and write by the demo's state: playback answers from the demo stream,
 * otherwise the store is used and, while recording, its outcome and a read's type, size and bytes
 * are appended. The typed helpers reduce to WriteValue and ReadValue, so the stream order those
 * two keep is the only one playback relies on.
 */
#include "engine/app/RecordedSettings.h"

#include "engine/app/DemoSession.h"
#include "engine/app/FrameClock.h"
#include "platform/registry/RegistryStore.h"

#include <algorithm>
#include <vector>

namespace Kivo {

RecordedSettings::RecordedSettings(const std::string& registryKey, DemoSession& demo, const FrameClock& clock)
    : mStore(registryKey), mDemo(demo), mClock(clock)
{
}

bool RecordedSettings::WriteValue(const std::string& valuePath, uint32_t type, const void* data, uint32_t size)
{
    std::string keyPath, name;
    // A path the store cannot split fails before the demo is touched, so it neither records nor
    // consumes a recorded outcome.
    if (!mStore.KeyPath(valuePath, keyPath, name))
        return false;
    if (mDemo.IsPlaying())
        return mDemo.IsCloseRequested() || mDemo.TakeOutcome(mClock.UpdateCount());
    // The write reports what really happened to the value, not only whether the key opened.
    const bool ok = mStore.Write(valuePath, type, data, size);
    if (mDemo.IsRecording())
        mDemo.RecordOutcome(DemoRecordCode::RegistryWrite, ok, mClock.UpdateCount());
    return ok;
}

bool RecordedSettings::WriteText(const std::string& valuePath, const std::string& text)
{
    // The size counts the terminating null.
    return WriteValue(valuePath, plat::REG_SZ, text.c_str(), uint32_t(text.size() + 1));
}

bool RecordedSettings::WriteNumber(const std::string& valuePath, int32_t value)
{
    uint8_t bytes[4];
    // Least significant byte first: 258 is stored as 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i)
        bytes[i] = uint8_t(uint32_t(value) >> (8 * i));
    return WriteValue(valuePath, plat::REG_DWORD, bytes, 4);
}

bool RecordedSettings::WriteFlag(const std::string& valuePath, bool value)
{
    return WriteNumber(valuePath, value ? 1 : 0);
}

bool RecordedSettings::ReadValue(uint32_t rootKey, const std::string& valuePath, uint32_t& type, void* buffer,
                                 uint32_t& size)
{
    std::string keyPath, name;
    if (!mStore.KeyPath(valuePath, keyPath, name))
        return false;
    Buffer& stream = mDemo.Stream();
    if (mDemo.IsPlaying()) {
        if (mDemo.IsCloseRequested() || !mDemo.TakeOutcome(mClock.UpdateCount()))
            return false;
        // Read in the order the recording branch writes them: the outcome, then type, size and
        // bytes only for a read that succeeded.
        uint32_t recordedType = stream.ReadBits(32);
        uint32_t recordedSize = stream.ReadBits(32);
        // Recorded bytes beyond the caller's capacity are consumed, never written past the buffer.
        std::vector<uint8_t> bytes(std::min<uint32_t>(recordedSize, plat::RegistryStore::kMaxDataSize));
        stream.ReadBytes(bytes.data(), int32_t(bytes.size()));
        // A value larger than the caller's buffer fails after its bytes were consumed, keeping the
        // stream in step.
        if (recordedSize > size || recordedSize > bytes.size())
            return false;
        std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(buffer));
        type = recordedType;
        size = recordedSize;
        return true;
    }
    // Working copies let a failed read leave the caller's type and size as they were.
    uint32_t t = 0, s = size;
    const bool ok = mStore.Read(rootKey, valuePath, t, buffer, s);
    if (mDemo.IsRecording()) {
        mDemo.RecordOutcome(DemoRecordCode::RegistryRead, ok, mClock.UpdateCount());
        if (ok) {
            stream.WriteBits(t, 32);
            stream.WriteBits(s, 32);
            stream.WriteBytes(static_cast<const uint8_t*>(buffer), int32_t(s));
        }
    }
    if (ok) {
        type = t;
        size = s;
    }
    return ok;
}

bool RecordedSettings::ReadText(const std::string& valuePath, std::string& text)
{
    std::vector<char> buf(4096);
    uint32_t type = 0, size = uint32_t(buf.size());
    if (!ReadValue(plat::HKEY_CURRENT_USER, valuePath, type, buf.data(), size) || type != plat::REG_SZ)
        return false;
    text.assign(buf.data(), size);
    // Stored text ends in a null; every trailing null is trimmed.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return true;
}

bool RecordedSettings::ReadNumber(const std::string& valuePath, int32_t& value)
{
    uint8_t bytes[4];
    uint32_t type = 0, size = 4;
    // Only a four-byte number value counts; any other type or size fails.
    if (!ReadValue(plat::HKEY_CURRENT_USER, valuePath, type, bytes, size) || type != plat::REG_DWORD || size != 4)
        return false;
    value = int32_t(uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                    (uint32_t(bytes[3]) << 24));
    return true;
}

bool RecordedSettings::ReadFlag(const std::string& valuePath, bool& value)
{
    int32_t n = 0;
    if (!ReadNumber(valuePath, n))
        return false;
    value = n != 0;
    return true;
}

void RecordedSettings::Erase(const std::string& valuePath)
{
    mStore.Erase(valuePath);
}

} // namespace Kivo
