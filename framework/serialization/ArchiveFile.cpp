#include "framework/serialization/ArchiveFile.h"

#include "platform/fs/PathMap.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace zr {
namespace serialization {
namespace {

bool SyncFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

bool WriteArchiveFile(const std::string& path, const std::function<void(CSaveOArchive&)>& write)
{
    const std::string target = plat::MapPath(path);
    const std::string temp = target + ".tmp";
    std::ofstream os(temp, std::ios::binary | std::ios::trunc);
    if (!os)
        return false;
    try {
        CSaveOArchive oa(os);
        write(oa);
    } catch (...) {
        os.close();
        std::remove(temp.c_str());
        throw;
    }
    os.close();
    if (!os || !SyncFile(temp) || std::rename(temp.c_str(), target.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool ReadArchiveFile(const std::string& path, const std::function<void(CSaveIArchive&)>& read)
{
    std::ifstream is(plat::MapPath(path), std::ios::binary);
    if (!is)
        return false;
    CSaveIArchive ia(is);
    read(ia);
    return true;
}

} // namespace serialization
} // namespace zr
