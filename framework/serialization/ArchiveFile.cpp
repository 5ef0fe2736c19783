/*
 * Moves archives between save files and memory. Writing serialises everything into a string before
 * a single atomic file write. Reading loads the whole file through the platform's private-file
 * reader, capped at kMaxArchiveFileBytes, and then deserialises it from a string stream.
 */
#include "framework/serialization/ArchiveFile.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileSystem.h"

#include <sstream>
#include <stdexcept>

namespace zr {
namespace serialization {

bool WriteArchiveFile(const std::string& path, const std::function<void(CSaveOArchive&)>& write,
                      plat::AtomicWriteGroup* group)
{
    // Built in memory first: an exception of write leaves no file behind.
    std::ostringstream os(std::ios::binary);
    {
        CSaveOArchive oa(os);
        write(oa);
    }
    // os tests false if any write into it failed, and then the disk is never touched.
    return os && plat::WriteFileAtomically(path, os.str(), group);
}

bool ReadArchiveFile(const std::string& path, const std::function<void(CSaveIArchive&)>& read)
{
    std::string bytes;
    plat::FileError error = plat::FileError::None;
    if (!plat::ReadPrivateFile(path, bytes, kMaxArchiveFileBytes, &error)) {
        // Only a missing file counts as "nothing to read"; every other failure throws.
        if (error == plat::FileError::Missing)
            return false;
        if (error == plat::FileError::Failed)
            throw ArchiveFileNotRead("the disk refused to read it");
        throw std::runtime_error("the file cannot be read: " + plat::DescribeFileError(error));
    }
    std::istringstream is(bytes, std::ios::binary);
    CSaveIArchive ia(is);
    read(ia);
    return true;
}

} // namespace serialization
} // namespace zr
