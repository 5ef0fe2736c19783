#pragma once
// Save files as archives: a file is written to a temporary file beside it, flushed and renamed
// into place, so a damaged or half-written file never replaces a good one.
#include "framework/serialization/CSaveIArchive.h"
#include "framework/serialization/CSaveOArchive.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace plat {
class AtomicWriteGroup;
}

namespace zr {
namespace serialization {

// Writes the archive's header and then the items write puts in. False when the file cannot be
// created or written, whatever the failure (the old file stays, no temporary file is left);
// exceptions of write propagate before the disk is touched. With a group, the file is one of the
// group's (plat::AtomicWriteGroup): in place only once the group is.
bool WriteArchiveFile(const std::string& path, const std::function<void(CSaveOArchive&)>& write,
                      plat::AtomicWriteGroup* group = nullptr);

// Save files, the state file and player files are never larger.
constexpr uint64_t kMaxArchiveFileBytes = 64u << 20;

// A file the disk refused to read (its look-up or its reading failed): it may be whole.
struct ArchiveFileNotRead : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the file as a per-user file (plat::ReadPrivateFile) and the archive from memory. False
// when there is no file (nothing is read); a file that is not this user's regular file, a
// link or one over the size cap throws std::runtime_error; one the disk refused to read throws
// ArchiveFileNotRead; archive exceptions propagate.
bool ReadArchiveFile(const std::string& path, const std::function<void(CSaveIArchive&)>& read);

} // namespace serialization
} // namespace zr
