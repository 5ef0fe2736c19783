/*
 * Serves reads of files packed in scrambled archives and of loose disk files through one C-style
 * handle API. AddArchive parses a directory with DirectoryReader and maps each normalised name to
 * a PakEntry holding its archive, start offset and size. Open looks up a read-mode name there and
 * returns a handle that keeps its own position and descrambles bytes as Read or GetChar fetch
 * them; any other name or mode gets a C FILE. Searches walk matching archive keys first, then one
 * folder listing. The PakF* functions forward to the published interface, or use the C library
 * when none is published.
 */
#include "engine/core/PakInterface.h"

#include "platform/fs/FileStream.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/PathMap.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#ifndef QV_PAK_KEY
// The archive key when the build defines no QV_PAK_KEY of its own.
#define QV_PAK_KEY 0xA7
#endif

namespace {

// The instance that GetSharedPakInterface returns and the PakF* functions forward to: the first
// PakInterface constructed claims it, and only that instance clears it again.
std::atomic<PakInterfaceBase*> sPublished{nullptr};

// Bytes an entry's character reads fetch at once.
constexpr size_t kReadAhead = 4096;

// ASCII only: any byte outside 'a'..'z' passes through unchanged.
char UpperC(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool IsReadMode(const char* mode)
{
    if (!mode)
        return false;
    std::string m;
    for (const char* p = mode; *p; ++p)
        m += char(std::tolower(static_cast<unsigned char>(*p)));
    // The whole mode must match after lowering its case, so "r+" or "rb+" opens a disk file even
    // when an archive holds the name.
    return m == "r" || m == "rb" || m == "rt";
}

// Separators folded, "x\.." removed, upper case; no working-folder handling.
std::string FoldPath(const std::string& name)
{
    // Example: "/data//Img/../Pic.png" gives "\DATA\PIC.PNG": empty segments are dropped, ".."
    // pops "IMG", and the leading separator is kept; "." segments stay as they are.
    bool leading = !name.empty() && IsSeparator(name[0]);
    bool trailing = !name.empty() && IsSeparator(name.back());
    std::vector<std::string> parts;
    std::string cur;
    bool first = true;
    auto take = [&]() {
        if (cur.empty())
            return;
        // A ".." that opens a relative name is kept because nothing precedes it to remove; later
        // ones pop a part, and at the root they pop nothing.
        if (cur == ".." && (leading || !first)) {
            if (!parts.empty())
                parts.pop_back();
        } else {
            parts.push_back(cur);
        }
        cur.clear();
        first = false;
    };
    for (char c : name) {
        if (IsSeparator(c))
            take();
        else
            cur += UpperC(c);
    }
    take();
    std::string out = leading ? "\\" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += '\\';
        out += parts[i];
    }
    // A trailing separator survives only when some part remains, so "\" alone folds to "\" through
    // the leading flag.
    if (trailing && !parts.empty())
        out += '\\';
    return out;
}

uint64_t UnixToFileTime(int64_t t)
{
    // Moves Unix seconds to the 1601 epoch and scales them to 100 ns units, so t = 0 gives
    // 116444736000000000.
    return (uint64_t(t) + 11644473600ull) * 10000000ull;
}

// A loose file without a published interface: the plain C library.
PakFileHandle* OpenLoose(const char* name, const char* mode)
{
    if (!name || !mode)
        return nullptr;
    // Only regular files, opened without waiting: a FIFO or device at the name is none.
    FILE* f = plat::OpenFileStream(name, mode);
    if (!f)
        return nullptr;
    auto* h = new PakFileHandle;
    h->mFile = f;
    // A mode without 'b' marks the handle as text, so GetChar and GetLine drop carriage returns
    // for it.
    h->mText = std::strchr(mode, 'b') == nullptr;
    return h;
}

} // namespace

// The build-time key as a byte; every archive byte is XORed with it on read.
uint8_t PakArchiveKey()
{
    return uint8_t(QV_PAK_KEY);
}

// Created during static initialisation with nothrow, so a failed allocation leaves it null; a
// successful one publishes it through the constructor, unless another instance was published
// first.
PakInterface* gPakInterface = new (std::nothrow) PakInterface;

PakInterface::PakInterface()
{
    PakInterfaceBase* expected = nullptr;
    // The exchange only succeeds while nothing is published, so a second instance stays
    // unpublished.
    sPublished.compare_exchange_strong(expected, this);
}

PakInterface::~PakInterface()
{
    PakInterfaceBase* self = this;
    // Clears the published pointer only if it still holds this instance, so destroying an
    // unpublished instance leaves the published one alone.
    sPublished.compare_exchange_strong(self, nullptr);
}

std::string PakInterface::NormalizeName(const std::string& name)
{
    std::string n = name;
    // The drive letter is dropped from the key; such a name is still treated as absolute below.
    bool drive = n.size() >= 2 && n[1] == ':';
    if (drive)
        n.erase(0, 2);
    std::string key = FoldPath(n);
    // Example: with working folder "/home/g/game", "/home/g/game/data/a.png" folds to
    // "\HOME\G\GAME\DATA\A.PNG" and loses the base "\HOME\G\GAME\" to become "DATA\A.PNG"; names
    // outside the working folder keep their absolute key.
    if (drive || (!n.empty() && IsSeparator(n[0]))) {
        const std::string cwd = plat::CurrentFolder();
        if (!cwd.empty()) {
            std::string base = FoldPath(cwd);
            if (base.empty() || base.back() != '\\')
                base += '\\';
            if (key.size() > base.size() && key.compare(0, base.size(), base) == 0)
                key.erase(0, base.size());
        }
    }
    return key;
}

namespace {

// Sequential descrambled reads of an archive's header and directory.
class DirectoryReader {
public:
    // Keeps a reference to the file, which must outlive the reader.
    explicit DirectoryReader(const plat::ReadOnlyFile& file) : mFile(file) { }
    bool U8(uint8_t& v)
    {
        // Refills once the position runs past the buffer, reading up to kChunk bytes from mPos;
        // the inner min keeps the size subtraction from underflowing past the end, and an empty
        // read reports failure.
        if (mPos - mBufferStart >= mBuffer.size()) {
            mBufferStart = mPos;
            mBuffer.resize(size_t(std::min<uint64_t>(kChunk, mFile.Size() - std::min(mPos, mFile.Size()))));
            mBuffer.resize(mFile.ReadAt(mPos, mBuffer.data(), mBuffer.size()));
            if (mBuffer.empty())
                return false;
        }
        v = uint8_t(mBuffer[size_t(mPos - mBufferStart)] ^ PakArchiveKey());
        ++mPos;
        return true;
    }
    bool U32(uint32_t& v)
    {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b;
            if (!U8(b))
                return false;
            // Bytes are assembled lowest first, so the stream is read as little-endian.
            v |= uint32_t(b) << (8 * i);
        }
        return true;
    }
    uint64_t Position() const { return mPos; }

private:
    static constexpr size_t kChunk = 65536;
    const plat::ReadOnlyFile& mFile;
    std::vector<uint8_t> mBuffer;
    uint64_t mBufferStart = 0;
    uint64_t mPos = 0;
};

// Control bytes have no place in a file name: a NUL cuts the name where C strings see it.
bool IsControl(uint8_t c)
{
    return c < 0x20 || c == 0x7F;
}

} // namespace

bool PakInterface::AddArchive(const std::string& fileName)
{
    plat::ReadOnlyFile file;
    if (!file.Open(fileName, UINT32_MAX))
        return false;
    const uint64_t size = file.Size();

    // Every length read is checked against the file's size.
    DirectoryReader in(file);
    uint32_t magic = 0, version = 0;
    // Both reads and comparisons short-circuit, so a short file or a wrong magic fails before the
    // version is read.
    if (!in.U32(magic) || magic != kPakMagic || !in.U32(version) || version != kPakVersion)
        return false;

    struct Record {
        std::string name;
        uint64_t offset;
        uint32_t size;
        uint64_t time;
    };
    std::vector<Record> records;
    uint64_t dataOffset = 0;
    for (;;) {
        uint8_t flags = 0, len = 0;
        if (!in.U8(flags))
            return false; // no end record
        // Only the end bit of flags is looked at; an end record is this single byte, with no name
        // or sizes.
        if (flags & kPakEndFlag)
            break;
        if (!in.U8(len))
            return false;
        Record r;
        // The length is one byte, so a name holds at most 255 characters.
        r.name.resize(len);
        for (uint8_t i = 0; i < len; ++i) {
            uint8_t c = 0;
            if (!in.U8(c) || IsControl(c))
                return false;
            r.name[i] = char(c);
        }
        uint32_t lo = 0, hi = 0;
        if (!in.U32(r.size) || !in.U32(lo) || !in.U32(hi))
            return false;
        // The file time comes as two 32-bit halves, low half first.
        r.time = uint64_t(hi) << 32 | lo;
        // Data offsets accumulate in directory order: sizes 10 and 20 give offsets 0 and 10 from
        // the start of the data.
        r.offset = dataOffset;
        dataOffset += r.size;
        records.push_back(std::move(r));
    }
    // The data begins right after the end record's flag byte, where the reader now stands.
    const uint64_t dataStart = in.Position();
    if (dataStart + dataOffset > size)
        return false; // the entries claim more data than the file holds

    // A std::list keeps each PakArchive at a fixed address, so the mArchive pointers of earlier
    // entries stay valid as more archives are added.
    mArchives.emplace_back();
    PakArchive* archive = &mArchives.back();
    archive->mFileName = fileName;
    archive->mFile = std::move(file);
    // The archive file itself is entered under its own name, starting at offset 0 and spanning the
    // file's size taken to 32 bits.
    PakEntry self;
    self.mArchive = archive;
    self.mName = fileName;
    self.mSize = uint32_t(size);
    // Map assignment means a repeated key replaces the earlier entry, including one taken from an
    // earlier archive.
    mEntries[NormalizeName(fileName)] = self;
    for (Record& r : records) {
        PakEntry e;
        e.mArchive = archive;
        e.mName = r.name;
        e.mFileTime = r.time;
        // mStart is the entry's absolute offset within the archive file.
        e.mStart = uint32_t(dataStart + r.offset);
        e.mSize = r.size;
        mEntries[NormalizeName(r.name)] = std::move(e);
    }
    return true;
}

PakFileHandle* PakInterface::OpenEntry(const PakEntry& entry)
{
    auto* h = new PakFileHandle;
    // The handle points at the entry instead of copying it; its position starts at 0.
    h->mEntry = &entry;
    return h;
}

PakFileHandle* PakInterface::Open(const char16_t*, const char16_t*)
{
    // Wide-character names are not served; callers always get null.
    return nullptr;
}

PakFileHandle* PakInterface::Open(const char* name, const char* mode)
{
    if (!name || !mode)
        return nullptr;
    // Only pure read modes consult the archives; any other mode goes to the disk even when an
    // archive holds the name.
    if (IsReadMode(mode)) {
        auto it = mEntries.find(NormalizeName(name));
        if (it != mEntries.end())
            return OpenEntry(it->second);
    }
    return OpenLoose(name, mode);
}

int PakInterface::Close(PakFileHandle* h)
{
    if (!h)
        return 0;
    // Only a loose handle owns a FILE; an entry handle just owns its read-ahead buffer.
    if (h->mFile)
        std::fclose(h->mFile);
    delete h;
    return 0;
}

int PakInterface::Seek(PakFileHandle* h, long offset, int origin)
{
    if (!h)
        return -1;
    if (!h->mEntry)
        return std::fseek(h->mFile, offset, origin);
    int64_t size = h->mEntry->mSize;
    int64_t p = h->mPos;
    // The target is clamped to 0..size, so with size 100 a SEEK_END of +10 lands on 100 and a
    // SEEK_CUR of -50 from 20 lands on 0; an unknown origin leaves the position and still returns
    // 0.
    if (origin == SEEK_SET)
        p = offset;
    else if (origin == SEEK_CUR)
        p += offset;
    else if (origin == SEEK_END)
        p = size + offset;
    h->mPos = int32_t(std::clamp<int64_t>(p, 0, size));
    return 0;
}

long PakInterface::Tell(PakFileHandle* h)
{
    if (!h)
        return -1;
    // An entry reports its own byte position; a loose file defers to ftell.
    return h->mEntry ? long(h->mPos) : std::ftell(h->mFile);
}

size_t PakInterface::Read(void* buffer, size_t elementSize, size_t count, PakFileHandle* h)
{
    if (!h || !buffer || elementSize == 0 || count == 0)
        return 0;
    if (!h->mEntry)
        return std::fread(buffer, elementSize, count, h->mFile);
    // The byte count saturates at SIZE_MAX when elementSize * count would overflow; the min with
    // the bytes left bounds it anyway.
    size_t want = count > SIZE_MAX / elementSize ? SIZE_MAX : elementSize * count;
    // Seek, Read and GetChar keep mPos within 0..mSize, so this never goes negative.
    size_t left = size_t(h->mEntry->mSize) - size_t(h->mPos);
    uint8_t* dst = static_cast<uint8_t*>(buffer);
    // Short when the archive has been cut short since it was opened.
    size_t n =
        h->mEntry->mArchive->mFile.ReadAt(uint64_t(h->mEntry->mStart) + uint32_t(h->mPos), dst, std::min(want, left));
    const uint8_t key = PakArchiveKey();
    // Only the bytes actually read are descrambled.
    for (size_t i = 0; i < n; ++i)
        dst[i] ^= key;
    h->mPos += int32_t(n);
    // Bytes of a trailing partial element still advance the position: with 4-byte elements and 10
    // bytes left, mPos moves 10 and 2 is returned.
    return n / elementSize;
}

int PakInterface::GetChar(PakFileHandle* h)
{
    if (!h)
        return -1;
    // A loose file drops carriage returns only in text mode; an entry below drops them in every
    // mode.
    if (!h->mEntry) {
        int c;
        do
            c = std::fgetc(h->mFile);
        while (h->mText && c == '\r');
        return c;
    }
    const PakEntry& entry = *h->mEntry;
    while (uint32_t(h->mPos) < entry.mSize) {
        const uint32_t pos = uint32_t(h->mPos);
        // The window is refilled when the position lies outside it, for example after a Seek back,
        // from the position onward for up to kReadAhead bytes.
        if (pos < h->mAheadStart || pos - h->mAheadStart >= h->mAhead.size()) {
            h->mAhead.resize(std::min<size_t>(kReadAhead, entry.mSize - pos));
            h->mAhead.resize(
                entry.mArchive->mFile.ReadAt(uint64_t(entry.mStart) + pos, h->mAhead.data(), h->mAhead.size()));
            h->mAheadStart = pos;
            if (h->mAhead.empty())
                return -1; // a read error: the archive was cut short
            // The window is descrambled once when filled, so each byte is XORed only once however
            // often it is read.
            for (uint8_t& b : h->mAhead)
                b ^= PakArchiveKey();
        }
        // The position moves past a carriage return before the check, so the return is consumed
        // and the loop moves on to the next byte.
        ++h->mPos;
        int c = h->mAhead[pos - h->mAheadStart];
        if (c != '\r')
            return c;
    }
    return -1;
}

int PakInterface::UngetChar(int character, PakFileHandle* h)
{
    if (!h)
        return -1;
    if (!h->mEntry)
        return std::ungetc(character, h->mFile);
    // An entry just steps its position back one byte and ignores the value, so the next GetChar
    // yields the stored byte again; at position 0 nothing moves.
    if (h->mPos > 0)
        --h->mPos;
    return character;
}

char16_t* PakInterface::GetLine(char16_t* buffer, int, PakFileHandle*)
{
    // The wide form reads nothing and hands the buffer back untouched.
    return buffer;
}

char* PakInterface::GetLine(char* buffer, int size, PakFileHandle* h)
{
    if (!h || !buffer || size <= 0)
        return nullptr;
    int n = 0;
    // At most size - 1 characters are stored, and the line stops after a '\n'; characters come
    // through GetChar, so its carriage-return rule applies.
    while (n < size - 1) {
        int c = GetChar(h);
        if (c < 0)
            break;
        buffer[n++] = char(c);
        if (c == '\n')
            break;
    }
    buffer[n] = 0;
    // Null signals end of input only when nothing was read; with size 1 the buffer is returned
    // holding an empty string.
    if (n == 0 && size > 1)
        return nullptr;
    return buffer;
}

int PakInterface::AtEnd(PakFileHandle* h)
{
    if (!h)
        return 1;
    if (!h->mEntry)
        return std::feof(h->mFile);
    // An entry is at its end as soon as its last byte is consumed, without the failed read that
    // feof needs.
    return uint32_t(h->mPos) >= h->mEntry->mSize;
}

bool PakInterface::FindInArchive(PakFindHandle* fh, PakFindData* data)
{
    // Archive keys match only a pattern with a '*': the text before the first '*' must start the
    // key and the text after it must end it, with ".*" accepting any ending.
    size_t star = fh->mPattern.find('*');
    if (star == std::string::npos)
        return false;
    std::string prefix = fh->mPattern.substr(0, star);
    std::string suffix = fh->mPattern.substr(star + 1);
    // Keys are sorted, so resuming just after mLastKey visits each match once. Example:
    // "DATA\*.PNG" matches "DATA\A.PNG" and also "DATA\SUB\B.PNG", because the prefix does not
    // stop at separators.
    auto it = fh->mLastKey.empty() ? mEntries.begin() : mEntries.upper_bound(fh->mLastKey);
    for (; it != mEntries.end(); ++it) {
        const std::string& k = it->first;
        if (k.compare(0, prefix.size(), prefix) != 0 || k.size() < prefix.size())
            continue;
        bool ok = suffix.empty() || suffix == ".*" ||
            (k.size() >= suffix.size() && k.compare(k.size() - suffix.size(), suffix.size(), suffix) == 0);
        if (!ok)
            continue;
        fh->mLastKey = k;
        if (data) {
            *data = PakFindData{};
            // The name reported is the key's last component, still in upper case.
            size_t slash = k.rfind('\\');
            std::string leaf = slash == std::string::npos ? k : k.substr(slash + 1);
            // The record was zeroed first and only size - 1 bytes are copied, so the name stays
            // terminated even when truncated.
            std::strncpy(data->mFileName, leaf.c_str(), sizeof data->mFileName - 1);
            data->mSize = it->second.mSize;
            // All three times come from the entry's one file time, and the attributes stay 0.
            data->mCreationTime = data->mLastAccessTime = data->mLastWriteTime = it->second.mFileTime;
        }
        return true;
    }
    return false;
}

bool PakInterface::FindOnDisk(PakFindHandle* fh, PakFindData* data)
{
    // The folder is listed once, at the first look; later calls step through that snapshot.
    if (!fh->mOnDisk) {
        fh->mOnDisk = true;
        size_t slash = fh->mPattern.rfind('\\');
        // The folder is the pattern up to its last '\', mapped by plat::MapPath; a pattern without
        // one searches "." and an empty mapping becomes "/".
        fh->mDiskFolder = slash == std::string::npos ? "." : plat::MapPath(fh->mPattern.substr(0, slash + 1));
        if (fh->mDiskFolder.empty())
            fh->mDiskFolder = "/";
        const std::string pattern = slash == std::string::npos ? fh->mPattern : fh->mPattern.substr(slash + 1);
        // The leaf is matched ignoring case because NormalizeName upper-cased the pattern.
        plat::ListFolder(fh->mDiskFolder, fh->mDiskEntries, pattern, plat::kMatchIgnoreCase);
    }
    if (fh->mDiskNext >= fh->mDiskEntries.size())
        return false;
    const std::string& name = fh->mDiskEntries[fh->mDiskNext++].name;
    if (data) {
        *data = PakFindData{};
        plat::FileStatus st;
        // When the status cannot be read, the name is still reported with zero size, times and
        // attributes.
        if (plat::GetFileStatus(fh->mDiskFolder + "/" + name, st)) {
            data->mSize = st.size;
            // The creation time repeats the modification time.
            data->mLastWriteTime = data->mCreationTime = UnixToFileTime(st.modifiedSeconds);
            data->mLastAccessTime = UnixToFileTime(st.accessedSeconds);
            if (st.kind == plat::EntryKind::Folder)
                data->mAttributes = kPakAttributeDirectory;
        }
        std::strncpy(data->mFileName, name.c_str(), sizeof data->mFileName - 1);
    }
    return true;
}

PakFindHandle* PakInterface::FindFirst(const char* pattern, PakFindData* data)
{
    if (!pattern)
        return nullptr;
    auto* fh = new PakFindHandle;
    fh->mPattern = NormalizeName(pattern);
    // Archive matches are returned first; the disk is searched only when the archives hold none.
    if (FindInArchive(fh, data) || FindOnDisk(fh, data))
        return fh;
    // With no match at all the handle is freed here and null is returned.
    FindEnd(fh);
    return nullptr;
}

int PakInterface::FindNext(PakFindHandle* fh, PakFindData* data)
{
    if (!fh)
        return 0;
    // Once the disk stage has started, the archive stage is never resumed.
    if (!fh->mOnDisk && FindInArchive(fh, data))
        return 1;
    return FindOnDisk(fh, data) ? 1 : 0;
}

int PakInterface::FindEnd(PakFindHandle* fh)
{
    // Always returns 1; a null handle is simply deleted.
    delete fh;
    return 1;
}

PakInterfaceBase* GetSharedPakInterface()
{
    // The acquire load pairs with the publishing exchange, so the published object is fully built
    // when seen.
    return sPublished.load(std::memory_order_acquire);
}

PakFileHandle* PakFOpen(const char* name, const char* mode)
{
    // Without a published interface, each PakF* function uses the C library on the handle's FILE
    // and answers EOF, -1, 0 or null for a missing one.
    if (PakInterfaceBase* p = GetSharedPakInterface())
        return p->Open(name, mode);
    return OpenLoose(name, mode);
}

int PakFClose(PakFileHandle* h)
{
    if (PakInterfaceBase* p = GetSharedPakInterface())
        return p->Close(h);
    // Unlike PakInterface::Close, this fallback reports a null handle as EOF.
    if (!h)
        return EOF;
    int r = h->mFile ? std::fclose(h->mFile) : 0;
    delete h;
    return r;
}

int PakFSeek(PakFileHandle* h, long offset, int origin)
{
    if (PakInterfaceBase* p = GetSharedPakInterface())
        return p->Seek(h, offset, origin);
    return h && h->mFile ? std::fseek(h->mFile, offset, origin) : -1;
}

long PakFTell(PakFileHandle* h)
{
    if (PakInterfaceBase* p = GetSharedPakInterface())
        return p->Tell(h);
    return h && h->mFile ? std::ftell(h->mFile) : -1;
}

size_t PakFRead(void* buffer, size_t elementSize, size_t count, PakFileHandle* h)
{
    if (PakInterfaceBase* p = GetSharedPakInterface())
        return p->Read(buffer, elementSize, count, h);
    // A zero elementSize returns 0 before fread is reached.
    return h && h->mFile && elementSize ? std::fread(buffer, elementSize, count, h->mFile) : 0;
}

int PakFGetc(PakFileHandle* h)
{
    if (PakInterfaceBase* p = GetSharedPakInterface())
        return p->GetChar(h);
    return h && h->mFile ? std::fgetc(h->mFile) : EOF;
}

int PakUngetc(int character, PakFileHandle* h)
{
    if (PakInterfaceBase* p = GetSharedPakInterface())
        return p->UngetChar(character, h);
    return h && h->mFile ? std::ungetc(character, h->mFile) : EOF;
}

char* PakFGets(char* buffer, int size, PakFileHandle* h)
{
    if (PakInterfaceBase* p = GetSharedPakInterface())
        return p->GetLine(buffer, size, h);
    return h && h->mFile ? std::fgets(buffer, size, h->mFile) : nullptr;
}

int PakFEof(PakFileHandle* h)
{
    if (PakInterfaceBase* p = GetSharedPakInterface())
        return p->AtEnd(h);
    return h && h->mFile ? std::feof(h->mFile) : 1;
}
