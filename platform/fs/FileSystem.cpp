#include "platform/fs/FileSystem.h"

#include "platform/fs/PathMap.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace plat {

bool GetFileStatus(const std::string& programPath, FileStatus& out)
{
    struct stat st;
    if (::stat(MapPath(programPath).c_str(), &st) != 0)
        return false;
    out.kind = S_ISREG(st.st_mode) ? EntryKind::File : S_ISDIR(st.st_mode) ? EntryKind::Folder : EntryKind::Other;
    out.size = static_cast<uint64_t>(st.st_size);
    out.modifiedSeconds = static_cast<int64_t>(st.st_mtime);
    return true;
}

bool ListFolder(const std::string& programPath, std::vector<std::string>& names)
{
    const std::string folder = MapPath(programPath);
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d)
        return false;
    names.clear();
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return true;
}

} // namespace plat
