/*
 * Collects entries in memory and serialises them as an archive. The layout is: magic and version,
 * then one record per entry (a zero byte, the name length, the name, a 4-byte size and an 8-byte
 * time), then an end flag, then every entry's bytes in order. The whole archive is XORed with the
 * key. Write builds it all first and commits only after a complete fwrite.
 */
#include "engine/resources/PakWriter.h"

#include "engine/core/PakInterface.h"
#include "engine/resources/SafeFileWriter.h"

#include <cstdio>

namespace {

// Little-endian: Put(out, 0x0102, 2) appends 0x02, then 0x01.
void Put(std::string& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

} // namespace

bool PakWriter::Add(const std::string& name, std::string bytes, uint64_t fileTime)
{
    if (name.empty() || name.size() > 255) {
        mError = "Name too long or empty: " + name;
        return false;
    }
    // The reader refuses an archive with such a name.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            mError = "Control character in a name";
            return false;
        }
    }
    mTotal += bytes.size();
    // Sizes are stored in 4 bytes, and the running total is kept 65536 below UINT32_MAX.
    if (bytes.size() > UINT32_MAX || mTotal > UINT32_MAX - 65536) {
        mError = "Archive too large at " + name;
        return false;
    }
    mItems.push_back(Item{name, std::move(bytes), fileTime});
    return true;
}

std::string PakWriter::Build() const
{
    std::string out;
    Put(out, kPakMagic, 4);
    Put(out, kPakVersion, 4);
    for (const Item& it : mItems) {
        out += char(0);
        // Fits in one byte, because Add caps names at 255.
        out += char(it.name.size());
        out += it.name;
        Put(out, it.bytes.size(), 4);
        Put(out, it.time, 8);
    }
    out += char(kPakEndFlag);
    for (const Item& it : mItems)
        out += it.bytes;
    const uint8_t key = PakArchiveKey();
    for (char& c : out)
        c = char(uint8_t(c) ^ key);
    return out;
}

bool PakWriter::Write(const std::string& path) const
{
    std::string bytes = Build();
    SafeFileWriter out(path);
    return out.File() && std::fwrite(bytes.data(), 1, bytes.size(), out.File()) == bytes.size() && out.Commit();
}
