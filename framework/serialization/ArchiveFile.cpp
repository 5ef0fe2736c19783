#include "framework/serialization/ArchiveFile.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/PathMap.h"

#include <fstream>
#include <sstream>

namespace zr {
namespace serialization {

bool WriteArchiveFile(const std::string& path, const std::function<void(CSaveOArchive&)>& write)
{
    // Built in memory first: an exception of write leaves no file behind.
    std::ostringstream os(std::ios::binary);
    {
        CSaveOArchive oa(os);
        write(oa);
    }
    return os && plat::WriteFileAtomically(path, os.str());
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
