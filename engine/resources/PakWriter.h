#pragma once
// Builds an archive in the layout PakInterface reads: used by the packer tool, tests and
// benchmarks. Entries are written in the order they were added.
#include <cstdint>
#include <string>
#include <vector>

class PakWriter {
public:
    // name: the path inside the game folder, '\' separated, at most 255 bytes, no control bytes.
    // fileTime: a Windows FILETIME (100 ns intervals since 1601).
    bool Add(const std::string& name, std::string bytes, uint64_t fileTime = 0);
    // The whole archive, scrambled with the build's key.
    std::string Build() const;
    // Writes the archive to a temporary file beside path and renames it into place.
    bool Write(const std::string& path) const;
    const std::string& GetError() const { return mError; }

private:
    struct Item {
        std::string name;
        std::string bytes;
        uint64_t time;
    };
    std::vector<Item> mItems;
    uint64_t mTotal = 0;
    std::string mError;
};
