// Lists an archive, or extracts it into a folder for inspection.
//   unpak <archive>            lists name and size of every entry
//   unpak <archive> <folder>   writes every entry below the folder
#include "engine/resources/PakInterface.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Entry names come from the archive: only plain relative paths are written.
bool SafeRelative(const std::string& name, fs::path& out)
{
    std::string n = name;
    for (char& c : n)
        if (c == '\\')
            c = '/';
    fs::path p = fs::path(n).lexically_normal();
    if (n.empty() || p.is_absolute() || n.find(':') != std::string::npos)
        return false;
    for (const auto& part : p)
        if (part == "..")
            return false;
    out = p;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <archive> [folder]\n", argv[0]);
        return 2;
    }
    PakInterface pak;
    if (!pak.AddArchive(argv[1])) {
        std::fprintf(stderr, "unpak: not a readable archive: %s\n", argv[1]);
        return 1;
    }
    int status = 0;
    for (const auto& [key, entry] : pak.GetEntries()) {
        if (entry.mStart == 0)
            continue; // the archive itself
        if (argc == 2) {
            std::printf("%10u  %s\n", entry.mSize, entry.mName.c_str());
            continue;
        }
        fs::path rel;
        if (!SafeRelative(entry.mName, rel)) {
            std::fprintf(stderr, "unpak: skipped unsafe name %s\n", entry.mName.c_str());
            status = 1;
            continue;
        }
        fs::path dest = fs::path(argv[2]) / rel;
        std::error_code ec;
        fs::create_directories(dest.parent_path(), ec);
        std::vector<char> bytes(entry.mSize);
        PakFileHandle* h = pak.Open(key.c_str(), "rb");
        size_t n = h ? pak.Read(bytes.data(), 1, bytes.size(), h) : 0;
        pak.Close(h);
        std::ofstream out(dest, std::ios::binary);
        out.write(bytes.data(), std::streamsize(n));
        if (!out || n != bytes.size()) {
            std::fprintf(stderr, "unpak: cannot write %s\n", dest.c_str());
            status = 1;
        }
    }
    return status;
}
