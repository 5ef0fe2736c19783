#pragma once
// A growable byte array written and read bit by bit, least significant bit first. Its bit order
// and position rules are part of the demo file format.
#include <cstdint>
#include <string>
#include <vector>

namespace Kivo {

class Buffer {
public:
    Buffer() = default;
    virtual ~Buffer() = default;

    void Clear();
    // Replaces the bytes by a copy; positions stay where they were.
    void SetData(const uint8_t* data, int32_t length);
    void SeekFront() { mReadBitPos = 0; }
    // Puts the read position back to a bit position taken earlier with GetReadBitPos.
    void SeekRead(int32_t bitPos) { mReadBitPos = bitPos < 0 ? 0 : (bitPos > mDataBitSize ? mDataBitSize : bitPos); }
    int32_t GetDataLen() const { return (mDataBitSize + 7) / 8; }
    // Null when the buffer holds no bytes.
    const uint8_t* GetBytes() const { return mData.empty() ? nullptr : mData.data(); }
    bool AtEnd() const { return mReadBitPos >= mDataBitSize; }

    void WriteBits(uint32_t value, int count);
    void WriteByte(uint8_t b);
    void WriteBool(bool b) { WriteByte(b ? 1 : 0); }
    void WriteShort(int16_t v);
    void WriteLong(int32_t v);
    // Length as a short, then the bytes; texts are limited to 32767 bytes (longer ones are cut).
    void WriteString(const std::string& text);
    void WriteBytes(const uint8_t* data, int32_t length);

    // Past the end: the bits obtained so far.
    uint32_t ReadBits(int count, bool signExtend = false);
    // 0 without moving when fewer than 8 bits remain in whole bytes.
    uint8_t ReadByte();
    bool ReadBool() { return ReadByte() != 0; }
    int16_t ReadShort();
    int32_t ReadLong();
    std::string ReadString();
    void ReadBytes(uint8_t* dest, int32_t length);

    int32_t GetReadBitPos() const { return mReadBitPos; }
    int32_t GetWriteBitPos() const { return mWriteBitPos; }
    int32_t GetBitSize() const { return mDataBitSize; }

private:
    std::vector<uint8_t> mData;
    int32_t mDataBitSize = 0;
    int32_t mReadBitPos = 0;
    int32_t mWriteBitPos = 0;
};

} // namespace Kivo
