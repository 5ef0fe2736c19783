/*
 * Builds RIFF WAVE bytes into a caller's vector, field by field, and passes a finished file to the
 * platform's atomic writer.
 */
#include "engine/sound/WaveFile.h"

#include "platform/fs/AtomicFile.h"

namespace Kivo {

// Low byte first, so 0x1234 appends 0x34 and then 0x12; any bits above 16 are dropped.
void WaveFile::Put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// Two 16-bit halves, low half first, give the four bytes in little-endian order.
void WaveFile::Put32(std::vector<uint8_t>& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void WaveFile::PutTag(std::vector<uint8_t>& out, const char* tag)
{
    // Copies exactly four characters with no terminator, so every tag must be at least four
    // characters long.
    out.insert(out.end(), tag, tag + 4);
}

void WaveFile::PutHeader(std::vector<uint8_t>& out, uint32_t dataSize, uint32_t channels, uint32_t samplesPerSec,
                         uint32_t blockAlign, uint32_t bitsPerSample)
{
    PutTag(out, "RIFF");
    Put32(out, dataSize + 36);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    // A 16-byte format chunk with format tag 1 (PCM). The byte rate written after it is blockAlign
    // × samplesPerSec, for example 4 × 44100 = 176400.
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, channels);
    Put32(out, samplesPerSec);
    Put32(out, blockAlign * samplesPerSec);
    Put16(out, blockAlign);
    Put16(out, bitsPerSample);
}

bool WaveFile::Replace(const std::string& programPath, const std::vector<uint8_t>& bytes)
{
    return plat::WriteFileAtomically(programPath, bytes.data(), bytes.size());
}

} // namespace Kivo
