#pragma once
// Save files as archives: a file is written to a temporary file beside it, flushed and renamed
// into place, so a damaged or half-written file never replaces a good one.
#include "framework/serialization/CSaveIArchive.h"
#include "framework/serialization/CSaveOArchive.h"

#include <cstdint>
#include <functional>
#include <string>

namespace zr {
namespace serialization {

// Writes the archive's header and then the items write puts in. False when the file cannot be
// created or written, whatever the failure (the old file stays, no temporary file is left);
// exceptions of write propagate before the disk is touched.
bool WriteArchiveFile(const std::string& path, const std::function<void(CSaveOArchive&)>& write);

// Save files, the state file and player files are never larger.
constexpr uint64_t kMaxArchiveFileBytes = 64u << 20;

// Reads the file as a per-user file (plat::ReadPrivateFile) and the archive from memory. False
// when there is no file (nothing is read); a file that is not this user's regular file, a
// link or one over the size cap throws std::runtime_error; archive exceptions propagate.
bool ReadArchiveFile(const std::string& path, const std::function<void(CSaveIArchive&)>& read);

} // namespace serialization
} // namespace zr
