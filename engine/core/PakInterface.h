#pragma once
// The game's archive (main.pak and any other added archive) behind a C-style file API:
// a file inside an archive and a loose file on disk read the same. Archives stay open and are
// read at offsets into our own memory (a file shortened under the game gives read errors, not a
// signal); every stored byte is XORed with the build's archive key.
//
// Archive layout (after descrambling, little-endian): magic 0xBAC04AC0, version 0, then
// directory records {flags, name length, name, size (4), file time (8)} until a record
// whose flags have bit 7 set; the files' data follows back to back in directory order. Entry
// names hold no control bytes (a NUL would cut the name short).
#include "engine/core/PakInterfaceBase.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/ReadOnlyFile.h"

#include <cstdint>
#include <cstdio>
#include <list>
#include <map>
#include <string>
#include <vector>

constexpr uint32_t kPakMagic = 0xBAC04AC0u;
constexpr uint32_t kPakVersion = 0;
constexpr uint8_t kPakEndFlag = 0x80;

// The one-byte key of the build (a CMake cache setting) that archives are scrambled with.
uint8_t PakArchiveKey();

struct PakArchive {
    std::string mFileName;
    plat::ReadOnlyFile mFile;
};

struct PakEntry {
    PakArchive* mArchive = nullptr;
    std::string mName;
    uint64_t mFileTime = 0; // Windows FILETIME: 100 ns intervals since 1601
    uint32_t mStart = 0;
    uint32_t mSize = 0;
};

struct PakFileHandle {
    const PakEntry* mEntry = nullptr; // null for a loose file
    int32_t mPos = 0;
    FILE* mFile = nullptr;
    bool mText = false; // loose file opened without 'b': carriage returns are dropped by GetChar/GetLine
    // Character reads of an entry: its descrambled bytes from mAheadStart on.
    std::vector<uint8_t> mAhead;
    uint32_t mAheadStart = 0;
};

// The name callers use for an open file.
using PFILE = PakFileHandle;

// What a search reports of one file (the fields of the Win32 find record that matter).
struct PakFindData {
    uint32_t mAttributes = 0;
    uint64_t mCreationTime = 0;
    uint64_t mLastAccessTime = 0;
    uint64_t mLastWriteTime = 0;
    uint64_t mSize = 0;
    char mFileName[260] = {};
};

constexpr uint32_t kPakAttributeDirectory = 0x10;

struct PakFindHandle {
    bool mOnDisk = false; // false while archive entries are being returned
    std::string mLastKey;
    std::string mPattern; // normalised
    std::string mDiskFolder;
    std::vector<plat::FolderEntry> mDiskEntries; // the matches on disk, taken at the first look
    size_t mDiskNext = 0;
};

class PakInterface : public PakInterfaceBase {
public:
    PakInterface();
    ~PakInterface() override;
    PakInterface(const PakInterface&) = delete;
    PakInterface& operator=(const PakInterface&) = delete;

    // Opens the archive and takes in its directory; a later record of a name replaces an
    // earlier one. False (and nothing added) when the file cannot be opened, the header is
    // wrong, a name holds a control byte or the directory does not fit the file.
    bool AddArchive(const std::string& fileName);
    // The lookup key of a name: separators folded to one '\', "dir\.." removed, upper case,
    // and an absolute name under the working folder made relative.
    static std::string NormalizeName(const std::string& name);

    const std::map<std::string, PakEntry>& GetEntries() const { return mEntries; }
    // Opens one entry itself (never a disk file of its name); close it with Close.
    PakFileHandle* OpenEntry(const PakEntry& entry);

    PakFileHandle* Open(const char16_t* name, const char16_t* mode) override;
    PakFileHandle* Open(const char* name, const char* mode) override;
    int Close(PakFileHandle* handle) override;
    int Seek(PakFileHandle* handle, long offset, int origin) override;
    long Tell(PakFileHandle* handle) override;
    size_t Read(void* buffer, size_t elementSize, size_t count, PakFileHandle* handle) override;
    int GetChar(PakFileHandle* handle) override;
    int UngetChar(int character, PakFileHandle* handle) override;
    char16_t* GetLine(char16_t* buffer, int size, PakFileHandle* handle) override;
    char* GetLine(char* buffer, int size, PakFileHandle* handle) override;
    int AtEnd(PakFileHandle* handle) override;
    PakFindHandle* FindFirst(const char* pattern, PakFindData* data) override;
    int FindNext(PakFindHandle* handle, PakFindData* data) override;
    int FindEnd(PakFindHandle* handle) override;

private:
    bool FindInArchive(PakFindHandle* handle, PakFindData* data);
    bool FindOnDisk(PakFindHandle* handle, PakFindData* data);

    std::list<PakArchive> mArchives;
    std::map<std::string, PakEntry> mEntries;
};

// The process's published archive interface (null while none is published).
PakInterfaceBase* GetSharedPakInterface();
// The engine's own instance, made during static initialisation.
extern PakInterface* gPakInterface;

PakFileHandle* PakFOpen(const char* name, const char* mode);
int PakFClose(PakFileHandle* handle);
int PakFSeek(PakFileHandle* handle, long offset, int origin);
long PakFTell(PakFileHandle* handle);
size_t PakFRead(void* buffer, size_t elementSize, size_t count, PakFileHandle* handle);
int PakFGetc(PakFileHandle* handle);
int PakUngetc(int character, PakFileHandle* handle);
char* PakFGets(char* buffer, int size, PakFileHandle* handle);
int PakFEof(PakFileHandle* handle);
