/*
 * Implements the record framing over mStream. When writing, mNextEventUpdate is the update of the
 * last record written. When reading, it is the update at which the pending record is due. On
 * playback, mRecordHandled makes each header be read once: ReadRecordHeader fills the form and
 * code, the caller acts when the record is due, and then marks it handled. Save and Load pass the
 * stream through DemoFile.
 */
#include "engine/app/DemoSession.h"

#include "engine/app/DemoFile.h"

#include <algorithm>

namespace Kivo {

void DemoSession::BeginRecord(int32_t updateCount)
{
    // Example: with the last record at update 0 and the current update 40, idle records go in with
    // gaps of 15 (reaching 15, then 30), and the header then carries 10.
    while (updateCount - mNextEventUpdate > kMaxRecordGap) {
        mStream.WriteBits(uint32_t(kMaxRecordGap), 4);
        mStream.WriteBits(0, 1);
        mStream.WriteBits(uint32_t(DemoRecordCode::Idle), 5);
        mNextEventUpdate += kMaxRecordGap;
    }
    // A negative gap is written as 0, and the counter never moves back.
    mStream.WriteBits(uint32_t(std::max(updateCount - mNextEventUpdate, 0)), 4);
    mNextEventUpdate = std::max(updateCount, mNextEventUpdate);
}

void DemoSession::WriteRecordCode(DemoRecordCode code, int32_t updateCount)
{
    BeginRecord(updateCount);
    mStream.WriteBits(0, 1); // long form
    mStream.WriteBits(uint32_t(code), 5);
}

void DemoSession::WriteShortRecord(DemoShortCode code, int32_t updateCount)
{
    BeginRecord(updateCount);
    mStream.WriteBits(1, 1);
    mStream.WriteBits(uint32_t(code), 1);
}

bool DemoSession::ReadRecordHeader(int32_t updateCount)
{
    if (mRecordHandled) {
        // The reader adds each gap, so its counter follows the same steps as the writer's.
        mNextEventUpdate += int32_t(mStream.ReadBits(4));
        mRecordShort = mStream.ReadBits(1) != 0;
        mRecordCode = mStream.ReadBits(mRecordShort ? 1 : 5);
        mRecordHandled = false;
    }
    // Only an exact match counts as due. At earlier updates the record stays pending.
    return updateCount == mNextEventUpdate;
}

void DemoSession::TakeRecord(int32_t updateCount)
{
    ReadRecordHeader(updateCount);
    // The record is marked handled whether or not it was due.
    mRecordHandled = true;
}

void DemoSession::RecordOutcome(DemoRecordCode code, bool ok, int32_t updateCount)
{
    WriteRecordCode(code, updateCount);
    mStream.WriteBits(ok ? 1 : 0, 1);
}

bool DemoSession::TakeOutcome(int32_t updateCount)
{
    TakeRecord(updateCount);
    return mStream.ReadBits(1) != 0;
}

void DemoSession::MoveMouseBy(int32_t dx, int32_t dy)
{
    auto step = [](int32_t from, int32_t by) {
        // The sum is clamped in 64-bit, so it cannot overflow: 4000 + 200 gives 4095.
        return int32_t(std::clamp<int64_t>(int64_t(from) + by, 0, kMaxCoordinate));
    };
    SetMouse(step(mMouseX, dx), step(mMouseY, dy));
}

void DemoSession::ReadBytes(int32_t count, Buffer& into)
{
    // Bytes left are worked out from the bit positions. Asking for 100 bytes with 40 left reads
    // 40.
    int32_t left = (mStream.GetBitSize() - mStream.GetReadBitPos()) / 8;
    std::vector<uint8_t> bytes(size_t(std::clamp(count, 0, std::max(left, 0))));
    mStream.ReadBytes(bytes.data(), int32_t(bytes.size()));
    into.Clear();
    into.WriteBytes(bytes.data(), int32_t(bytes.size()));
}

bool DemoSession::Save(uint32_t seed, const std::string& productVersion, int32_t totalUpdates) const
{
    DemoFile file;
    file.seed = seed;
    file.productVersion = productVersion;
    file.totalUpdates = totalUpdates;
    file.stream = mStream;
    return file.Save(mFileName);
}

bool DemoSession::Load(const std::string& productVersion, uint32_t& seed, std::string& error)
{
    DemoFile file;
    if (!file.Load(mFileName, productVersion, error))
        return false;
    seed = file.seed;
    mMarkers.clear();
    for (const DemoMarker& m : file.markers)
        mMarkers.emplace_back(m.name, m.update);
    mTotalUpdates = file.totalUpdates;
    mStream = file.stream;
    // After a load the stream is rewound, the counter restarts at 0, and handled is set, so the
    // first ReadRecordHeader reads a fresh header.
    mStream.SeekFront();
    mNextEventUpdate = 0;
    mRecordHandled = true;
    return true;
}

} // namespace Kivo
