// Lists an archive, or extracts it into a folder for inspection.
//   unpak <archive>            lists name and size of every entry
//   unpak <archive> <folder>   writes every entry below the folder
// Entries are read from the archive itself, never from a disk file of the same name; files are
// made below the folder without following any link already there; names are printed with
// control bytes escaped.
#include "engine/core/PakInterface.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileSystem.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Printable as it stands: control bytes as \xNN, so no name can drive the terminal.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out;
}

// Entry names come from the archive: only plain relative paths are written, as '/'-separated
// names; empty and "." parts fall away.
bool SafeRelative(const std::string& name, std::string& out)
{
    out.clear();
    if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos)
        return false;
    std::string part;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != '\\' && name[i] != '/') {
            part += name[i];
            continue;
        }
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            out += (out.empty() ? "" : "/") + part;
        part.clear();
    }
    return !out.empty();
}

bool ReadEntry(PakInterface& pak, const PakEntry& entry, std::vector<char>& bytes)
{
    bytes.assign(entry.mSize, 0);
    PakFileHandle* h = pak.OpenEntry(entry);
    size_t n = bytes.empty() ? 0 : pak.Read(bytes.data(), 1, bytes.size(), h);
    pak.Close(h);
    return n == bytes.size();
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
        std::fprintf(stderr, "unpak: not a readable archive: %s\n", Escaped(argv[1]).c_str());
        return 1;
    }
    const std::string folder = argc == 3 ? argv[2] : std::string();
    if (argc == 3 && !plat::MakeFolderTree(folder, 0700)) {
        std::fprintf(stderr, "unpak: cannot make the folder %s\n", Escaped(folder).c_str());
        return 1;
    }
    int status = 0;
    for (const auto& [key, entry] : pak.GetEntries()) {
        if (entry.mStart == 0)
            continue; // the archive itself
        const std::string shown = Escaped(entry.mName);
        if (argc == 2) {
            std::printf("%10u  %s\n", entry.mSize, shown.c_str());
            continue;
        }
        std::string rel;
        if (!SafeRelative(entry.mName, rel)) {
            std::fprintf(stderr, "unpak: skipped unsafe name %s\n", shown.c_str());
            status = 1;
            continue;
        }
        std::vector<char> bytes;
        if (!ReadEntry(pak, entry, bytes)) {
            std::fprintf(stderr, "unpak: cannot read %s\n", shown.c_str());
            status = 1;
        } else if (!plat::WriteFileBelow(folder, rel, bytes.data(), bytes.size())) {
            std::fprintf(stderr, "unpak: cannot write %s\n", shown.c_str());
            status = 1;
        }
    }
    return status;
}
