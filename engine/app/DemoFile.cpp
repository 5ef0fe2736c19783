/*
 * Reads and writes the demo file format. The header is read little-endian through ByteReader, and
 * the marker block and record stream are held in Buffer objects. Load checks that the entry is a
 * plain file, opens it under the size cap and tests the 4-byte signature, then reads the whole
 * file into memory and hands it to Parse. Parse fills the DemoFile fields in header order and
 * stops at the first inconsistency with a message for the user. Save writes the bytes from
 * Serialize, and FindLastDemoNumber scans a folder for numbered demo names through DemoNumberOf.
 */
#include "engine/app/DemoFile.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/ReadOnlyFile.h"
#include "platform/text/CodePage.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Kivo {

namespace {

const char* const kInvalid = "Invalid demo file.";

// Little-endian reader over the file's bytes; a read past the end marks it failed.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : mData(data), mSize(size) { }
    uint32_t U32()
    {
        // mPos never passes mSize, so the remaining count cannot wrap, and comparing it with the
        // size needed cannot overflow.
        if (mSize - mPos < 4) {
            mFailed = true;
            // After a failure the position sits at the end, so every later read fails too. A
            // caller can make several reads and then check Failed once.
            mPos = mSize;
            return 0;
        }
        // The lowest byte comes first: bytes 01 02 03 04 give 0x04030201.
        uint32_t v = uint32_t(mData[mPos]) | uint32_t(mData[mPos + 1]) << 8 | uint32_t(mData[mPos + 2]) << 16 |
            uint32_t(mData[mPos + 3]) << 24;
        mPos += 4;
        return v;
    }
    uint16_t U16()
    {
        if (mSize - mPos < 2) {
            mFailed = true;
            mPos = mSize;
            return 0;
        }
        uint16_t v = uint16_t(mData[mPos] | mData[mPos + 1] << 8);
        mPos += 2;
        return v;
    }
    const uint8_t* Take(size_t n)
    {
        if (mSize - mPos < n) {
            mFailed = true;
            mPos = mSize;
            return nullptr;
        }
        const uint8_t* p = mData + mPos;
        mPos += n;
        return p;
    }
    size_t Left() const { return mSize - mPos; }
    bool Failed() const { return mFailed; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
    bool mFailed = false;
};

// The number N of a file name prefix + N + ".dmo", matched by hand: optional sign, digits.
bool DemoNumberOf(const std::string& name, const std::string& prefix, int32_t& number)
{
    const std::string suffix = ".dmo";
    // The name must hold the prefix, ".dmo" and at least one character between them. With prefix
    // "kivoapp", "kivoapp12.dmo" leaves the digits "12".
    if (name.size() < prefix.size() + suffix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    size_t i = digits[0] == '-' || digits[0] == '+' ? 1 : 0;
    // A lone sign is refused. At most 9 digits are allowed, so stoi stays within int32 (999999999
    // at most).
    if (i == digits.size() || digits.size() - i > 9)
        return false;
    for (size_t k = i; k < digits.size(); ++k)
        if (digits[k] < '0' || digits[k] > '9')
            return false;
    // stoi takes the leading sign: "+7" gives 7 and "-3" gives -3.
    number = std::stoi(digits);
    return true;
}

} // namespace

bool DemoFile::Parse(const uint8_t* data, size_t size, const std::string& expectedProductVersion, std::string& error)
{
    ByteReader in(data, size);
    if (in.U32() != kMagic) {
        error = kInvalid;
        return false;
    }
    // Version and seed are not checked one by one. A short file is caught by the Failed test after
    // the version text.
    version = int32_t(in.U32());
    seed = in.U32();
    // At most 255 bytes are taken as the version text, the same cap Serialize keeps.
    size_t n = std::min<size_t>(in.U16(), 255);
    const uint8_t* text = in.Take(n);
    if (in.Failed()) {
        error = kInvalid;
        return false;
    }
    productVersion.assign(reinterpret_cast<const char*>(text), n);
    // The text is cut at its first NUL, so "1.0" followed by zero bytes compares equal to "1.0".
    productVersion.resize(std::strlen(productVersion.c_str()));
    if (productVersion != expectedProductVersion) {
        // The stored text is converted from the code page to UTF-8 for the message.
        error = "This demo file appears to be for '" + plat::CodePageToUtf8(productVersion) + "'";
        return false;
    }

    markers.clear();
    // Files of version 1 have no marker block, and markers stays empty for them.
    if (version >= 2) {
        int32_t m = int32_t(in.U32());
        // The block must leave at least one byte after it. A remainder too short for totalUpdates
        // is caught by the next check.
        if (in.Failed() || m < 0 || size_t(m) >= in.Left()) {
            error = kInvalid;
            return false;
        }
        Buffer block;
        block.SetData(in.Take(size_t(m)), m);
        int32_t count = block.ReadLong();
        // Bounded by the block's bytes, whatever the count claims.
        while (int32_t(markers.size()) < count && !block.AtEnd()) {
            DemoMarker marker;
            marker.name = block.ReadString();
            marker.update = block.ReadLong();
            markers.push_back(std::move(marker));
        }
        // Fewer markers than the count claims means the block ended early, and the file is
        // refused.
        if (int32_t(markers.size()) < count) {
            error = kInvalid;
            return false;
        }
    }
    totalUpdates = int32_t(in.U32());
    // A file with an empty record stream is refused.
    if (in.Failed() || in.Left() == 0) {
        error = kInvalid;
        return false;
    }
    size_t left = in.Left();
    stream.Clear();
    // The length passed to Buffer is capped at 0x0FFFFFFF, so the int32 cast never turns negative.
    stream.SetData(in.Take(left), int32_t(std::min<size_t>(left, 0x0FFFFFFF)));
    // The read position starts at the front, so playback reads from the first record.
    stream.SeekFront();
    return true;
}

bool DemoFile::Load(const std::string& path, const std::string& expectedProductVersion, std::string& error)
{
    plat::FileStatus status;
    // The status is taken without following links, so a link or a folder at the path is reported
    // as not found.
    if (!plat::GetFileStatus(path, status, plat::Links::DoNotFollow) || status.kind != plat::EntryKind::File) {
        error = "Demo file not found: " + path;
        return false;
    }
    // Size and signature are checked before the file is read: a huge file costs nothing.
    plat::ReadOnlyFile file;
    uint8_t magic[4];
    // Only 4 bytes are read here, so a file without the signature is refused before the whole file
    // is allocated.
    if (!file.Open(path, kMaxFileSize, plat::Links::DoNotFollow) || file.ReadAt(0, magic, 4) != 4 ||
        (uint32_t(magic[0]) | uint32_t(magic[1]) << 8 | uint32_t(magic[2]) << 16 | uint32_t(magic[3]) << 24) !=
            kMagic) {
        error = kInvalid;
        return false;
    }
    try {
        // The buffer is sized from the opened file. An allocation failure lands in the bad_alloc
        // handler below.
        std::vector<uint8_t> bytes(size_t(file.Size()));
        // A read that returns fewer bytes than the size is treated as an invalid file.
        if (file.ReadAt(0, bytes.data(), bytes.size()) != bytes.size()) {
            error = kInvalid;
            return false;
        }
        return Parse(bytes.data(), bytes.size(), expectedProductVersion, error);
    } catch (const std::bad_alloc&) {
        // Too large for the memory there is: it cannot be played back.
        error = kInvalid;
        return false;
    }
}

std::vector<uint8_t> DemoFile::Serialize() const
{
    Buffer markerBlock;
    // The marker block holds the count, then a name and an update for each marker, the order Parse
    // reads them in.
    markerBlock.WriteLong(int32_t(markers.size()));
    for (const DemoMarker& m : markers) {
        markerBlock.WriteString(m.name);
        markerBlock.WriteLong(m.update);
    }
    // The reader keeps at most 255 bytes of the version text.
    std::string productText = productVersion.substr(0, 255);
    Buffer out;
    // Fields are written in the order Parse reads them: magic, version, seed, 16-bit text length,
    // text, block length, block, totalUpdates, then the stream.
    out.WriteLong(int32_t(kMagic));
    out.WriteLong(kVersion);
    out.WriteLong(int32_t(seed));
    out.WriteShort(int16_t(productText.size()));
    out.WriteBytes(reinterpret_cast<const uint8_t*>(productText.data()), int32_t(productText.size()));
    out.WriteLong(markerBlock.GetDataLen());
    if (markerBlock.GetBytes())
        out.WriteBytes(markerBlock.GetBytes(), markerBlock.GetDataLen());
    out.WriteLong(totalUpdates);
    // The header bytes are copied out, and the record stream is appended to them unchanged.
    std::vector<uint8_t> bytes(out.GetBytes(), out.GetBytes() + out.GetDataLen());
    if (stream.GetBytes())
        bytes.insert(bytes.end(), stream.GetBytes(), stream.GetBytes() + stream.GetDataLen());
    return bytes;
}

bool DemoFile::Save(const std::string& path) const
{
    std::vector<uint8_t> bytes = Serialize();
    return plat::WriteFileAtomically(path, bytes.data(), bytes.size());
}

bool IsAbsoluteDemoPath(const std::string& path)
{
    if (!path.empty() && (path[0] == '/' || path[0] == '\\'))
        return true;
    // "C:demo.dmo" counts as absolute through the ':' in second place.
    return path.size() >= 2 && (path[1] == ':' || (path.size() >= 3 && path[2] == '\\'));
}

int32_t FindLastDemoNumber(const std::string& prefix, int32_t keep, bool deleteOldest, const std::string& folder)
{
    // An empty folder name means the working directory.
    const std::string dirPath = folder.empty() ? std::string(".") : folder;
    std::vector<plat::FolderEntry> entries;
    // A folder that cannot be listed gives 0, the same as a folder with no demos.
    if (!plat::ListFolder(dirPath, entries))
        return 0;
    std::vector<int32_t> numbers;
    for (const plat::FolderEntry& e : entries) {
        int32_t n = 0;
        if (DemoNumberOf(e.name, prefix, n))
            numbers.push_back(n);
    }
    if (numbers.empty())
        return 0;
    // With numbers {1,2,5} and keep 3, 2 < 3 holds, so file 1 is deleted and 5 is returned. With
    // keep 5, 4 < 3 fails and nothing is deleted.
    if (deleteOldest && keep - 1 < int32_t(numbers.size())) {
        std::string name = prefix + std::to_string(*std::min_element(numbers.begin(), numbers.end())) + ".dmo";
        // The outcome of the removal is not checked. The return value is still the largest number
        // found before it.
        plat::RemoveFile(dirPath + "/" + name);
    }
    return *std::max_element(numbers.begin(), numbers.end());
}

} // namespace Kivo
