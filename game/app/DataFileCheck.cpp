/*
 * Computes a table-driven CRC-32 and checks data files against a checksum list. CheckDataFiles
 * lists "properties", parses the list with ParseChecksumList and hands each file to
 * FileCrcMatches. That function reads the file in 64 KiB pieces and chains them through
 * ContinueCrc32 from start value 0. The first failure flushes the printed reason and shows the
 * message box.
 */
#include "game/app/DataFileCheck.h"

#include "engine/core/Paths.h"
#include "engine/core/Text.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/ReadOnlyFile.h"
#include "platform/ui/MessageSink.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kx {
namespace {

const std::array<uint32_t, 256>& CrcTable()
{
    // The table is built once, on first use, through the language's guaranteed one-time
    // initialisation of a function-local static.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

} // namespace

const char kDataFilesModifiedMessage[] =
    "Some files are modified or missing. Game will not run. Try to re-install the game.";

// Without a final inversion the checksum of a whole is that of its parts chained.
uint32_t ContinueCrc32(uint32_t crc, size_t length, const void* bytes)
{
    const auto& table = CrcTable();
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    // Each byte takes one table lookup, indexed by the low byte of crc xor the byte. The running
    // state is returned as is, so the caller can pass it back in for the next piece.
    for (size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ table[(p[i] ^ crc) & 0xFF];
    return crc;
}

uint32_t DataCrc32(size_t length, const void* bytes)
{
    return ContinueCrc32(0, length, bytes);
}

bool FileCrcMatches(const std::string& path, uint32_t expected)
{
    plat::ReadOnlyFile file;
    if (!file.Open(path)) {
        // An empty file opens as nothing here; it has the checksum 0.
        plat::FileStatus status;
        // Only an existing regular file of size 0 gets past this point; a missing path, a folder
        // or a non-empty file that would not open fails.
        if (!plat::GetFileStatus(path, status) || status.kind != plat::EntryKind::File || status.size != 0) {
            std::printf("crc: file not found \"%s\"", path.c_str());
            return false;
        }
    }
    // Read in pieces: the whole file is never held at once.
    uint32_t crc = 0;
    std::vector<char> piece(size_t(1) << 16);
    for (uint64_t done = 0; done < file.Size();) {
        // For a file of 150000 bytes and pieces of 65536, the reads are 65536, 65536 and 18928
        // bytes.
        const size_t want = size_t(std::min<uint64_t>(piece.size(), file.Size() - done));
        const size_t got = file.ReadAt(done, piece.data(), want);
        crc = ContinueCrc32(crc, got, piece.data());
        done += got;
        // A short read ends the check, which also stops a read that returns 0 from looping for
        // ever.
        if (got < want) {
            std::printf("crc: file \"%s\" was not read properly", path.c_str());
            return false;
        }
    }
    if (crc != expected) {
        std::printf("crc: \"%s\" file crc is not valid", path.c_str());
        return false;
    }
    return true;
}

std::map<std::string, uint32_t> ParseChecksumList(const std::string& listText)
{
    std::map<std::string, uint32_t> crcs;
    bool inSection = false;
    size_t pos = 0;
    while (pos < listText.size()) {
        size_t end = listText.find('\n', pos);
        if (end == std::string::npos)
            end = listText.size();
        const std::string line = Kivo::TrimWhitespace(listText.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // A header such as "[ Crc ]" opens the section after trimming and lower-casing. "[x"
            // with no closing bracket, or "[]", closes it.
            inSection = close != std::string::npos &&
                Kivo::LowerCased(Kivo::TrimWhitespace(line.substr(1, close - 1))) == "crc";
            continue;
        }
        const size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos)
            continue;
        // strtoll gives 0 for text that is not a number. "-1" passes through unsigned long long
        // and becomes 4294967295, the same pattern as writing that value unsigned.
        const long long v = std::strtoll(Kivo::TrimWhitespace(line.substr(eq + 1)).c_str(), nullptr, 10);
        crcs.insert({Kivo::LowerCased(Kivo::TrimWhitespace(line.substr(0, eq))),
                     static_cast<uint32_t>(static_cast<unsigned long long>(v))});
    }
    return crcs;
}

bool CheckDataFiles(const std::string& listName)
{
    std::vector<plat::FolderEntry> entries;
    // A folder that cannot be listed counts as a pass.
    if (!plat::ListFolder("properties", entries))
        return true;
    std::string list;
    plat::ReadWholeFile(Kivo::CurrentDirectory() + "\\" + listName, list); // no list: every CRC 0
    const std::map<std::string, uint32_t> crcs = ParseChecksumList(list);
    for (const plat::FolderEntry& entry : entries) {
        const std::string& name = entry.name;
        const std::string path = "properties\\" + name;
        const std::string key = Kivo::LowerCased(name);
        // Names are compared lower-cased, so "Strings.XML" is skipped too. A link is skipped only
        // when it leads to a folder, so links to files are still checked.
        if (key == "strings.xml" || entry.kind == plat::EntryKind::Folder ||
            (entry.kind == plat::EntryKind::Link && plat::IsFolder(path)))
            continue;
        const auto expected = crcs.find(key);
        if (!FileCrcMatches(path, expected == crcs.end() ? 0 : expected->second)) {
            // Flushing first puts the printed reason into the output before the box waits for the
            // player.
            std::fflush(stdout);
            plat::ShowMessage("Error!", kDataFilesModifiedMessage, plat::kMbOk);
            return false;
        }
    }
    return true;
}

} // namespace kx
