#pragma once
// Writing the RIFF WAVE files the sound and music caches keep: little-endian fields, the header
// up to the format chunk, and replacing a file whole.
#include <cstdint>
#include <string>
#include <vector>

namespace Kivo {

class WaveFile {
public:
    static void Put16(std::vector<uint8_t>& out, uint32_t value);
    static void Put32(std::vector<uint8_t>& out, uint32_t value);
    static void PutTag(std::vector<uint8_t>& out, const char* tag);
    // "RIFF", the size of dataSize + 36, "WAVE" and a PCM "fmt " chunk.
    static void PutHeader(std::vector<uint8_t>& out, uint32_t dataSize, uint32_t channels, uint32_t samplesPerSec,
                          uint32_t blockAlign, uint32_t bitsPerSample);
    // Written beside and renamed into place, so a reader never sees half a file; false when the
    // file could not be replaced (the old one then stays).
    static bool Replace(const std::string& programPath, const std::vector<uint8_t>& bytes);
};

} // namespace Kivo
