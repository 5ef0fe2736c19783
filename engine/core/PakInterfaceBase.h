#pragma once
// The file operations every engine reader calls, as an interface, so that whatever serves
// them (archive or disk) is found through one published instance.
#include <cstddef>
#include <cstdint>

struct PakFileHandle;
struct PakFindHandle;
struct PakFindData;

class PakInterfaceBase {
public:
    virtual ~PakInterfaceBase() = default;

    virtual PakFileHandle* Open(const char16_t* name, const char16_t* mode) = 0;
    virtual PakFileHandle* Open(const char* name, const char* mode) = 0;
    virtual int Close(PakFileHandle* handle) = 0;
    virtual int Seek(PakFileHandle* handle, long offset, int origin) = 0;
    virtual long Tell(PakFileHandle* handle) = 0;
    virtual size_t Read(void* buffer, size_t elementSize, size_t count, PakFileHandle* handle) = 0;
    virtual int GetChar(PakFileHandle* handle) = 0;
    virtual int UngetChar(int character, PakFileHandle* handle) = 0;
    virtual char16_t* GetLine(char16_t* buffer, int size, PakFileHandle* handle) = 0;
    virtual char* GetLine(char* buffer, int size, PakFileHandle* handle) = 0;
    virtual int AtEnd(PakFileHandle* handle) = 0;
    virtual PakFindHandle* FindFirst(const char* pattern, PakFindData* data) = 0;
    virtual int FindNext(PakFindHandle* handle, PakFindData* data) = 0;
    virtual int FindEnd(PakFindHandle* handle) = 0;
};
