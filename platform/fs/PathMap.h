#pragma once
// The one place where a program path (backslashes, any letter case, as the data files, saves
// and scripts write them) becomes a path on this file system.
#include <string>

namespace plat {

// '\' becomes '/'; a leading drive letter ("C:") is dropped; when the exact name does not
// exist, each component is looked up without regard to case. The result names the existing
// file when one matches, else the slash-converted path (so files can be created there).
std::string MapPath(const std::string& programPath);

// True when the path names a place independent of the working folder: it starts with '/' or
// '\', or with a drive letter and ':'.
bool IsAbsolutePath(const std::string& path);

} // namespace plat
