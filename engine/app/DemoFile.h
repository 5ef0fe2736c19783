#pragma once
// The demo file: a header (magic, format version, random seed, product version, markers, total
// updates) followed by the bit-packed record stream. Demo files come from outside: every count
// and length is checked against what the file holds before anything is allocated.
#include "engine/app/Buffer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kivo {

struct DemoMarker {
    std::string name;
    int32_t update = 0;
};

class DemoFile {
public:
    static constexpr uint32_t kMagic = 0x42BEEF78;
    static constexpr int32_t kVersion = 2;
    // Far above any recorded session (the record stream is capped at 256 MiB); a larger file is
    // refused before it is read.
    static constexpr uint64_t kMaxFileSize = uint64_t(256) << 20;

    // Parses the bytes of a whole file. On failure error holds the text shown to the user, in
    // UTF-8 (Load's names the file's path).
    bool Parse(const uint8_t* data, size_t size, const std::string& expectedProductVersion, std::string& error);
    // Reads the file (never through a link planted at its name) and parses it; a file larger than
    // kMaxFileSize or without the signature is refused before it is read.
    bool Load(const std::string& path, const std::string& expectedProductVersion, std::string& error);
    // The file's bytes, always in the current format version.
    std::vector<uint8_t> Serialize() const;
    // Writes the file through a temporary file and a rename; false when it could not be written.
    bool Save(const std::string& path) const;

    int32_t version = kVersion;
    uint32_t seed = 0;
    std::string productVersion;
    std::vector<DemoMarker> markers;
    int32_t totalUpdates = 0;
    Buffer stream;
};

// A demo path counts as absolute with a drive letter, a backslash in third place, or a leading
// separator; other paths are taken relative to the per-user folder.
bool IsAbsoluteDemoPath(const std::string& path);

// Numbered demo files prefix + N + ".dmo" in the folder (the working directory when empty): the
// largest N present, 0 when none. With deleteOldest, when keep - 1 is below the count found, the
// file with the smallest number is deleted (one file only).
int32_t FindLastDemoNumber(const std::string& prefix, int32_t keep, bool deleteOldest,
                           const std::string& folder = std::string());

} // namespace Kivo
