/*
 * Writes to the mapped path plus ".tmp" and renames that over the target only in Commit, after
 * flush, fsync and close all succeed; any failure, or destruction without Commit, removes the
 * temporary file instead.
 */
#include "engine/resources/SafeFileWriter.h"

#include "platform/fs/PathMap.h"

#include <unistd.h>

SafeFileWriter::SafeFileWriter(const std::string& fileName)
    : mPath(plat::MapPath(fileName)), mTemp(mPath + ".tmp")
{
    mFile = std::fopen(mTemp.c_str(), "wb");
}

SafeFileWriter::~SafeFileWriter()
{
    if (mFile) {
        std::fclose(mFile);
        std::remove(mTemp.c_str());
    }
}

bool SafeFileWriter::Commit()
{
    if (!mFile)
        return false;
    bool ok = std::fflush(mFile) == 0 && !std::ferror(mFile);
    // fsync and fclose still run after an earlier failure, so the file is always closed, but any
    // failure keeps ok false.
    ok = ::fsync(fileno(mFile)) == 0 && ok;
    ok = std::fclose(mFile) == 0 && ok;
    mFile = nullptr;
    if (!ok || std::rename(mTemp.c_str(), mPath.c_str()) != 0) {
        std::remove(mTemp.c_str());
        return false;
    }
    return true;
}
