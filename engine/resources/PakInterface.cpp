/*
 * Implements the archive file functions over plain stdio files. Each PFILE wraps one FILE, opened
 * at the path the platform maps the name to. AddArchive accepts no archive, so every read comes
 * from disk. Every function accepts a null PFILE and returns a fixed value instead of touching it.
 */
#include "engine/resources/PakInterface.h"

#include "platform/fs/PathMap.h"

#include <new>

struct PFILE {
    FILE* fp;
};

// nothrow: a failed allocation leaves the pointer null instead of throwing during static
// initialisation.
PakInterface* gPakInterface = new (std::nothrow) PakInterface();

PakInterface::PakInterface() = default;

PakInterface::~PakInterface() = default;

bool PakInterface::AddArchive(const std::string& /*archivePath*/)
{
    return false;
}

PFILE* PakFOpen(const char* fileName, const char* mode)
{
    if (!fileName || !mode)
        return nullptr;
    FILE* fp = std::fopen(plat::MapPath(fileName).c_str(), mode);
    if (!fp)
        return nullptr;
    // Owned by the caller until PakFClose deletes it.
    return new PFILE{fp};
}

int PakFClose(PFILE* file)
{
    if (!file)
        return -1;
    int r = std::fclose(file->fp);
    delete file;
    return r;
}

size_t PakFRead(void* buffer, size_t elemSize, size_t count, PFILE* file)
{
    return file ? std::fread(buffer, elemSize, count, file->fp) : 0;
}

int PakFSeek(PFILE* file, long offset, int origin)
{
    if (file)
        std::fseek(file->fp, offset, origin);
    return 0;
}

int32_t PakFTell(PFILE* file)
{
    return file ? int32_t(std::ftell(file->fp)) : 0;
}

int PakFGetc(PFILE* file)
{
    return file ? std::fgetc(file->fp) : -1;
}

int PakFEof(PFILE* file)
{
    return file ? std::feof(file->fp) : 1;
}
