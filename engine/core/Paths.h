#pragma once
// Paths, folders and file times. Every path function accepts '\' and '/' alike.
#include <cstdint>
#include <string>

namespace Kivo {

std::string CurrentDirectory();
// Folds the leading "." and ".." segments of path against base (see the .cpp).
std::string ResolveRelativePath(const std::string& path, const std::string& base);
std::string AbsolutePath(const std::string& path);
std::string FileNameOf(const std::string& path, bool withoutExtension = false);
std::string DirectoryOf(const std::string& path, bool keepTrailingSeparator = false);
std::string WithoutTrailingSlash(const std::string& path);
std::string WithTrailingSlash(const std::string& path, bool backslash = true);
// Creates every folder along the path (new folders get mode); failures are ignored.
void MakeDirectories(const std::string& path, unsigned mode = 0755);
// Removes the folder and everything in it, never following a link; true when all went.
bool DeleteTree(const std::string& folder);
// Seconds since 1970 of the last write of the first file (in name order) matching path, wildcards
// allowed in its last component; 0 when nothing matches.
int64_t FileModifiedTime(const std::string& path);

// The per-user application-data folder; empty until start-up sets it, then ends in a separator.
std::string GetAppDataDirectory();
void SetAppDataDirectory(const std::string& folder);

} // namespace Kivo
