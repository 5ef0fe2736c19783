#include "engine/sound/WaveFile.h"

#include <cstdio>

#include "platform/fs/PathMap.h"

namespace Kivo {

void WaveFile::Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void WaveFile::Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void WaveFile::PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

void WaveFile::PutHeader(std::vector<uint8_t>& out, uint32_t dataSize, uint32_t channels, uint32_t samplesPerSec,
                         uint32_t blockAlign, uint32_t bitsPerSample) {
    PutTag(out, "RIFF");
    Put32(out, dataSize + 36);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, channels);
    Put32(out, samplesPerSec);
    Put32(out, blockAlign * samplesPerSec);
    Put16(out, blockAlign);
    Put16(out, bitsPerSample);
}

bool WaveFile::Replace(const std::string& programPath, const std::vector<uint8_t>& bytes) {
    std::string path = plat::MapPath(programPath);
    std::string temp = path + ".tmp";
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fclose(file) == 0 && written;
    if (!written || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace Kivo
