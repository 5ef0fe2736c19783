/*
 * Stores bits least significant first in a byte vector, with separate read and write bit positions
 * and a bit size that is the furthest bit written or set. Multi-byte values go through WriteByte
 * and ReadByte, so they are little-endian and need no byte alignment.
 */
#include "engine/app/Buffer.h"

#include <algorithm>

namespace Kivo {

void Buffer::Clear()
{
    mData.clear();
    // Unlike SetData, Clear also rewinds both positions.
    mDataBitSize = mReadBitPos = mWriteBitPos = 0;
}

void Buffer::SetData(const uint8_t* data, int32_t length)
{
    if (!data || length <= 0) {
        mData.clear();
        mDataBitSize = 0;
        return;
    }
    mData.assign(data, data + length);
    mDataBitSize = length * 8;
}

void Buffer::WriteBits(uint32_t value, int count)
{
    for (int i = 0; i < count; ++i) {
        // A new zero byte is appended whenever the write position reaches a byte boundary, and
        // bits past 32 are written as zeros. For example, WriteBits(5, 3) on an empty buffer
        // yields the byte 0x05 and write position 3.
        if (mWriteBitPos % 8 == 0)
            mData.push_back(0);
        if (i < 32 && ((value >> i) & 1u))
            mData[size_t(mWriteBitPos / 8)] |= uint8_t(1u << (mWriteBitPos % 8));
        ++mWriteBitPos;
    }
    mDataBitSize = std::max(mDataBitSize, mWriteBitPos);
}

void Buffer::WriteByte(uint8_t b)
{
    int s = mWriteBitPos % 8;
    if (s == 0) {
        mData.push_back(b);
    } else {
        // Unaligned: the low 8-s bits fill the rest of the last byte and the high s bits start a
        // new one. With s = 3 and b = 0xFF, the last byte gains 0xF8 and 0x07 is appended.
        mData.back() |= uint8_t(b << s);
        mData.push_back(uint8_t(b >> (8 - s)));
    }
    mWriteBitPos += 8;
    mDataBitSize = std::max(mDataBitSize, mWriteBitPos);
}

void Buffer::WriteShort(int16_t v)
{
    WriteByte(uint8_t(uint16_t(v) & 0xFF));
    WriteByte(uint8_t(uint16_t(v) >> 8));
}

void Buffer::WriteLong(int32_t v)
{
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i)
        WriteByte(uint8_t(u >> (8 * i)));
}

void Buffer::WriteString(const std::string& text)
{
    size_t n = std::min<size_t>(text.size(), 32767);
    WriteShort(int16_t(n));
    WriteBytes(reinterpret_cast<const uint8_t*>(text.data()), int32_t(n));
}

void Buffer::WriteBytes(const uint8_t* data, int32_t length)
{
    for (int32_t i = 0; i < length; ++i)
        WriteByte(data[i]);
}

uint32_t Buffer::ReadBits(int count, bool signExtend)
{
    uint32_t result = 0;
    uint32_t lastBit = 0;
    int got = 0;
    for (int i = 0; i < count; ++i) {
        if (size_t(mReadBitPos / 8) >= mData.size())
            break;
        lastBit = (mData[size_t(mReadBitPos / 8)] >> (mReadBitPos % 8)) & 1u;
        ++mReadBitPos;
        if (lastBit && i < 32)
            result |= 1u << i;
        got = i + 1;
    }
    // Copies the last bit read into every higher bit: the three bits 1, 0, 1 give 0xFFFFFFFD,
    // which is -3.
    if (signExtend && lastBit && got < 32)
        result |= ~0u << got;
    return result;
}

uint8_t Buffer::ReadByte()
{
    int32_t r = mReadBitPos;
    int s = r % 8;
    if (size_t((r + 7) / 8) >= mData.size())
        return 0;
    uint8_t v;
    if (s == 0)
        v = mData[size_t(r / 8)];
    else
        v = uint8_t((mData[size_t(r / 8)] >> s) | (mData[size_t(r / 8) + 1] << (8 - s)));
    mReadBitPos += 8;
    return v;
}

int16_t Buffer::ReadShort()
{
    uint16_t lo = ReadByte();
    uint16_t hi = ReadByte();
    return int16_t(lo | (hi << 8));
}

int32_t Buffer::ReadLong()
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(ReadByte()) << (8 * i);
    return int32_t(v);
}

std::string Buffer::ReadString()
{
    // A negative stored length reads nothing, and reads past the data give zero bytes.
    int16_t n = ReadShort();
    std::string s;
    for (int i = 0; i < n; ++i)
        s.push_back(char(ReadByte()));
    return s;
}

void Buffer::ReadBytes(uint8_t* dest, int32_t length)
{
    for (int32_t i = 0; i < length; ++i)
        dest[i] = ReadByte();
}

} // namespace Kivo
