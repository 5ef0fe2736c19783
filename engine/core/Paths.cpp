/*
 * String helpers for file paths that accept both '\' and '/' as separators: taking the name or
 * folder part, adding or dropping a trailing separator, and resolving a relative path against a
 * base folder. Folder creation, tree removal and modification times are passed to the platform
 * file system. The app-data folder is a shared string that a mutex guards on each read and write.
 */
#include "engine/core/Paths.h"

#include "engine/core/SystemInfo.h"
#include "platform/fs/FileSystem.h"

#include <mutex>
#include <vector>

namespace Kivo {
namespace {

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

size_t LastSeparator(const std::string& path)
{
    return path.find_last_of("\\/");
}

std::mutex gAppDataMutex;
std::string gAppDataDirectory;

} // namespace

std::string CurrentDirectory()
{
    return plat::CurrentFolder();
}

std::string ResolveRelativePath(const std::string& path, const std::string& base)
{
    // A name with a drive letter counts as already absolute and is returned untouched, separators
    // included.
    if (path.size() >= 2 && path[1] == ':')
        return path;
    // The result uses backslashes if either input holds one and forward slashes otherwise; every
    // separator is converted at the end.
    const bool back = path.find('\\') != std::string::npos || base.find('\\') != std::string::npos;
    const char sep = back ? '\\' : '/';
    std::string drive;
    std::string folder = base;
    if (folder.size() >= 2 && folder[1] == ':') {
        drive = folder.substr(0, 2);
        folder.erase(0, 2);
    }
    if (!folder.empty() && !IsSeparator(folder.back()))
        folder += sep;
    std::string rest = path;
    // Only leading "..", "." and empty segments are folded into folder. The first ordinary segment
    // is appended and the rest is copied as it is, so "..\b.txt" on "C:\x\y" gives "C:\x\b.txt".
    while (!folder.empty()) {
        size_t p = rest.find_first_of("\\/");
        if (p == std::string::npos)
            break;
        std::string seg = rest.substr(0, p);
        rest.erase(0, p + 1);
        if (seg == "..") {
            // The last component runs from after the separator before the final one.
            size_t finalSep = folder.size() - 1;
            size_t prev = finalSep == 0 ? std::string::npos : folder.find_last_of("\\/", finalSep - 1);
            size_t start = prev == std::string::npos ? 0 : prev + 1;
            std::string component = folder.substr(start, finalSep - start);
            // When folder already ends in "..", as a relative base can, going up again appends
            // another "..".
            if (component == "..") {
                folder += "..";
                folder += sep;
            } else {
                folder.erase(start);
                // Climbing past the first component empties folder; the loop stops and the rest of
                // path, with any further "..", is kept as given.
                if (folder.empty())
                    break;
            }
        } else if (seg == ".") {
            continue;
        } else if (seg.empty()) {
            // An empty first segment means path began with a separator: folder drops to a root
            // separator and only the drive is kept.
            folder = std::string(1, sep);
            break;
        } else {
            folder += seg;
            folder += sep;
            break;
        }
    }
    std::string r = drive + folder + rest;
    for (char& c : r)
        if (IsSeparator(c))
            c = sep;
    return r;
}

std::string AbsolutePath(const std::string& path)
{
    return ResolveRelativePath(path, CurrentDirectory());
}

std::string FileNameOf(const std::string& path, bool withoutExtension)
{
    size_t s = LastSeparator(path);
    size_t start = s == std::string::npos ? 0 : s + 1;
    if (withoutExtension) {
        size_t dot = path.rfind('.');
        // Only a dot inside the last component counts, so "dir.v2/readme" gives "readme".
        if (dot != std::string::npos && dot >= start)
            return path.substr(start, dot - start);
    }
    return path.substr(start);
}

std::string DirectoryOf(const std::string& path, bool keepTrailingSeparator)
{
    size_t s = LastSeparator(path);
    // With no separator the folder part is an empty string, not ".".
    if (s == std::string::npos)
        return std::string();
    return path.substr(0, keepTrailingSeparator ? s + 1 : s);
}

std::string WithoutTrailingSlash(const std::string& path)
{
    if (!path.empty() && IsSeparator(path.back()))
        return path.substr(0, path.size() - 1);
    return path;
}

std::string WithTrailingSlash(const std::string& path, bool backslash)
{
    if (path.empty() || IsSeparator(path.back()))
        return path;
    return path + (backslash ? '\\' : '/');
}

void MakeDirectories(const std::string& path, unsigned mode)
{
    plat::MakeFolderTree(path, mode);
}

bool DeleteTree(const std::string& folder)
{
    return plat::RemoveFolderTree(WithoutTrailingSlash(folder));
}

int64_t FileModifiedTime(const std::string& path)
{
    plat::FileStatus st;
    std::string name = FileNameOf(path);
    // A name holding * or ? is a pattern: the folder is listed ignoring case and hiding dot names,
    // and the first match that is not a folder gives the time; 0 when nothing matches or no status
    // can be read.
    if (name.find_first_of("*?") == std::string::npos)
        return plat::GetFileStatus(path, st) ? st.modifiedSeconds : 0;
    // The trailing separator is kept so that folder + e.name forms each match's full path.
    std::string folder = DirectoryOf(path, true);
    std::vector<plat::FolderEntry> entries;
    plat::ListFolder(folder, entries, name, plat::kMatchIgnoreCase | plat::kMatchHideDotNames);
    for (const plat::FolderEntry& e : entries)
        if (plat::GetFileStatus(folder + e.name, st) && st.kind != plat::EntryKind::Folder)
            return st.modifiedSeconds;
    return 0;
}

std::string GetAppDataDirectory()
{
    // The string is copied while the lock is held, so a concurrent SetAppDataDirectory cannot
    // change it mid-copy.
    std::lock_guard<std::mutex> l(gAppDataMutex);
    return gAppDataDirectory;
}

void SetAppDataDirectory(const std::string& folder)
{
    // The setting is ignored unless IsWindows2000OrLater reports true; a stored folder always ends
    // with a separator, and an empty one stays empty.
    if (!IsWindows2000OrLater())
        return;
    std::string f = folder;
    if (!f.empty() && !IsSeparator(f.back()))
        f += '\\';
    std::lock_guard<std::mutex> l(gAppDataMutex);
    gAppDataDirectory = f;
}

} // namespace Kivo
