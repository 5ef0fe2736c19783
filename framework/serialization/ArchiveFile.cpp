#include "framework/serialization/ArchiveFile.h"

#include "engine/resources/SafeFileWriter.h"
#include "platform/fs/PathMap.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace zr {
namespace serialization {

bool WriteArchiveFile(const std::string& path, const std::function<void(CSaveOArchive&)>& write)
{
    // The whole archive is made in memory first, so whatever goes wrong on the disk meets one
    // plain write of finished bytes, never the archive's own stream.
    std::ostringstream os(std::ios::binary);
    {
        CSaveOArchive oa(os);
        write(oa);
    }
    if (!os)
        return false;
    const std::string bytes = os.str();
    SafeFileWriter out(path);
    return out.File() && std::fwrite(bytes.data(), 1, bytes.size(), out.File()) == bytes.size() && out.Commit();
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
