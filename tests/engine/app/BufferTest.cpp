/*
 * Tests the bit-packing buffer. Values are written least significant bit first across byte edges,
 * and reads can sign-extend. Reads past the data return only the bits that exist. SetData replaces
 * the bytes and resets the read position while the write position stays where it was.
 */
#include "engine/app/Buffer.h"

#include <gtest/gtest.h>

using Kivo::Buffer;

TEST(BufferTest, BitsAreStoredLeastSignificantFirst)
{
    Buffer b;
    b.WriteBits(5, 3);
    b.WriteBits(1, 1);
    ASSERT_EQ(b.GetDataLen(), 1);
    // The 5 in three bits gives 101 and the 1 lands in bit 3, so the byte is 1101, which is 0x0D.
    EXPECT_EQ(b.GetBytes()[0], 0x0D);
    EXPECT_EQ(b.GetBitSize(), 4);
}

TEST(BufferTest, ByteAfterOddBitStraddlesTwoBytes)
{
    Buffer b;
    b.WriteBits(1, 1);
    b.WriteByte(0xFF);
    ASSERT_EQ(b.GetDataLen(), 2);
    // The first bit is 1 and 0xFF fills bits 1 to 8, so byte 0 is 1 | 0xFE = 0xFF and the top bit
    // spills into byte 1 as 0x01.
    EXPECT_EQ(b.GetBytes()[0], 0xFF);
    EXPECT_EQ(b.GetBytes()[1], 0x01);
    EXPECT_EQ(b.GetBitSize(), 9);

    Buffer c;
    c.WriteBits(0, 3);
    c.WriteBool(true);
    // Two bytes after three bits show that the bool takes more than the five bits left in byte 0;
    // its 1 sits at bit 3, giving 0x08.
    ASSERT_EQ(c.GetDataLen(), 2);
    EXPECT_EQ(c.GetBytes()[0], 0x08);
    EXPECT_EQ(c.GetBytes()[1], 0x00);
}

TEST(BufferTest, ReadBitsSignExtends)
{
    Buffer b;
    b.WriteBits(0x3E, 6); // lowest first: 0,1,1,1,1,1
    b.SeekFront();
    // Bit 5 is 1, so 111110 extends to -2; read unsigned it is 62.
    EXPECT_EQ(int32_t(b.ReadBits(6, true)), -2);
    b.SeekFront();
    EXPECT_EQ(b.ReadBits(6, false), 62u);
}

TEST(BufferTest, ReadsPastTheEndStopAtTheLastByte)
{
    Buffer b;
    const uint8_t bytes[] = {0xA5};
    b.SetData(bytes, 1);
    EXPECT_EQ(b.ReadBits(4), 0x5u);
    EXPECT_EQ(b.ReadByte(), 0); // fewer than 8 bits left
    EXPECT_EQ(b.GetReadBitPos(), 4);
    EXPECT_EQ(b.ReadBits(12), 0xAu); // only the 4 bits that exist
    EXPECT_EQ(b.GetReadBitPos(), 8);
    EXPECT_EQ(b.ReadBits(3), 0u);
    EXPECT_TRUE(b.AtEnd());
}

TEST(BufferTest, RoundTripOfMixedFieldsAtOddPositions)
{
    Buffer b;
    b.WriteBits(1, 1);
    b.WriteShort(-12345);
    b.WriteLong(0x7FEDCBA9);
    b.WriteString("Qvt\xE9");
    b.WriteBool(false);
    b.WriteBits(uint32_t(-3), 5);
    b.SeekFront();
    EXPECT_EQ(b.ReadBits(1), 1u);
    EXPECT_EQ(b.ReadShort(), -12345);
    EXPECT_EQ(b.ReadLong(), 0x7FEDCBA9);
    EXPECT_EQ(b.ReadString(), "Qvt\xE9");
    EXPECT_FALSE(b.ReadBool());
    EXPECT_EQ(int32_t(b.ReadBits(5, true)), -3);
    EXPECT_TRUE(b.AtEnd());
}

TEST(BufferTest, NegativeStringLengthGivesEmptyText)
{
    Buffer b;
    const uint8_t bytes[] = {0x00, 0x80, 'a', 'b'};
    b.SetData(bytes, 4);
    // Read least significant first, the bytes 0x00 0x80 give the length 0x8000, which is negative
    // as 16 bits, so no text is read and only those 16 bits are consumed.
    EXPECT_EQ(b.ReadString(), "");
    EXPECT_EQ(b.GetReadBitPos(), 16);
}

TEST(BufferTest, EmptyAndSetDataStates)
{
    Buffer b;
    EXPECT_EQ(b.GetBytes(), nullptr);
    b.WriteByte(7);
    b.Clear();
    EXPECT_EQ(b.GetBytes(), nullptr);
    EXPECT_EQ(b.GetWriteBitPos(), 0);

    const uint8_t five[5] = {1, 2, 3, 4, 5};
    b.WriteBits(1, 3);
    b.SetData(five, 5);
    EXPECT_EQ(b.GetBitSize(), 40);
    EXPECT_EQ(b.GetWriteBitPos(), 3);
    EXPECT_EQ(b.GetReadBitPos(), 0);
}
