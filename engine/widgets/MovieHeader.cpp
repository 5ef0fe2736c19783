/*
 * Finds the stage size a movie declares from its first bytes. ParseMovieFrameSize checks the
 * signature first. It then reads the rectangle directly for a plain movie, or from the first bytes
 * that inflate out of a compressed one. ReadMovieFrameSize feeds it the start of a file.
 */
#include "engine/widgets/MovieHeader.h"

#include "platform/fs/ReadOnlyFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace Kivo {
namespace {

constexpr size_t kPrefix = 8; // signature, version, file length
// The largest rectangle: 5 + 4 x 31 bits.
constexpr size_t kLargestRect = 17;

// Bit fields, the highest bit of each byte first, never past the end.
class BitReader {
public:
    BitReader(const uint8_t* bytes, size_t size) : mBytes(bytes), mBits(size * 8) { }
    bool Unsigned(unsigned count, uint32_t& value)
    {
        // mAt never passes mBits, so the subtraction cannot wrap, and a read past the end fails
        // before any byte is touched.
        if (mBits - mAt < count)
            return false;
        value = 0;
        for (unsigned i = 0; i < count; ++i, ++mAt)
            value = value << 1 | ((mBytes[mAt / 8] >> (7 - mAt % 8)) & 1u);
        return true;
    }
    bool Signed(unsigned count, int64_t& value)
    {
        uint32_t raw;
        if (!Unsigned(count, raw))
            return false;
        const bool negative = count && ((raw >> (count - 1)) & 1u);
        // This is two's complement over count bits: count 5 and raw 30 give 30 - 32 = -2, and
        // count 0 gives 0.
        value = negative ? int64_t(raw) - (int64_t(1) << count) : int64_t(raw);
        return true;
    }

private:
    const uint8_t* mBytes;
    size_t mBits;
    size_t mAt = 0;
};

bool ParseRect(const uint8_t* bytes, size_t size, MovieFrameSize& out)
{
    BitReader bits(bytes, size);
    uint32_t width;
    int64_t xMin, xMax, yMin, yMax;
    if (!bits.Unsigned(5, width) || !bits.Signed(width, xMin) || !bits.Signed(width, xMax) ||
        !bits.Signed(width, yMin) || !bits.Signed(width, yMax) || xMax < xMin || yMax < yMin)
        return false;
    // Converts twips to whole pixels, truncating: xMin 0 and xMax 11000 give a width of 550.
    out.width = int((xMax - xMin) / 20);
    out.height = int((yMax - yMin) / 20);
    return true;
}

// The first bytes of the zlib stream, as many as come out of the input given.
size_t Inflate(const uint8_t* in, size_t size, uint8_t* out, size_t room)
{
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK)
        return 0;
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = uInt(std::min(size, kMovieHeaderBytes));
    z.next_out = out;
    z.avail_out = uInt(room);
    const int result = inflate(&z, Z_SYNC_FLUSH);
    const size_t produced = room - z.avail_out;
    inflateEnd(&z);
    // Z_BUF_ERROR is accepted because a full 17-byte buffer or input cut short still leaves usable
    // bytes. Any other error gives 0, which ParseRect rejects.
    return result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR ? produced : 0;
}

} // namespace

bool ParseMovieFrameSize(const void* data, size_t size, MovieFrameSize& out)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (size < kPrefix || bytes[1] != 'W' || bytes[2] != 'S')
        return false;
    if (bytes[0] == 'F')
        return ParseRect(bytes + kPrefix, size - kPrefix, out);
    if (bytes[0] != 'C')
        return false;
    uint8_t rect[kLargestRect];
    // Only the largest possible rectangle is inflated, so the output never exceeds the stack
    // buffer.
    return ParseRect(rect, Inflate(bytes + kPrefix, size - kPrefix, rect, sizeof rect), out);
}

bool ReadMovieFrameSize(const std::string& programPath, MovieFrameSize& out)
{
    plat::ReadOnlyFile file;
    if (programPath.empty() || !file.Open(programPath))
        return false;
    uint8_t head[kMovieHeaderBytes];
    // The count of bytes actually read goes on to the parser, so a file shorter than the buffer is
    // parsed only as far as it goes.
    const size_t got = file.ReadAt(0, head, sizeof head);
    return ParseMovieFrameSize(head, got, out);
}

} // namespace Kivo
