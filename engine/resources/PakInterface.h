#pragma once
// The archive file layer: a C-style file API that reads archive entries or disk files alike.
#include <cstdint>
#include <cstdio>
#include <string>

struct PFILE;

class PakInterface {
public:
    PakInterface();
    virtual ~PakInterface();

    // Makes the files of an archive readable through the PakF functions.
    bool AddArchive(const std::string& archivePath);
};

// The engine-wide instance, made at static initialisation (null when that failed).
extern PakInterface* gPakInterface;

PFILE* PakFOpen(const char* fileName, const char* mode);
int PakFClose(PFILE* file);
size_t PakFRead(void* buffer, size_t elemSize, size_t count, PFILE* file);
int PakFSeek(PFILE* file, long offset, int origin);
int32_t PakFTell(PFILE* file);
int PakFGetc(PFILE* file);
int PakFEof(PFILE* file);
