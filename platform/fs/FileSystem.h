#pragma once
// File status and folder listings, turned into our own small types at the boundary. Paths are
// program paths (backslashes, any letter case) and go through the path mapping.
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

enum class EntryKind { File, Folder, Other };

struct FileStatus {
    EntryKind kind = EntryKind::Other;
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
};

// False when nothing is there. Links are followed, as opening the path would.
bool GetFileStatus(const std::string& programPath, FileStatus& out);

// Names only ("." and ".." left out), sorted; false when the folder cannot be opened.
bool ListFolder(const std::string& programPath, std::vector<std::string>& names);

} // namespace plat
