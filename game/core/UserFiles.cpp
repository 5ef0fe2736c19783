#include "game/core/UserFiles.h"

#include "engine/core/Paths.h"
#include "platform/fs/PathMap.h"

namespace kx {

bool UserFilePath(const std::string& name, std::string& fullPath)
{
    const std::string folder = Kivo::GetAppDataDirectory();
    if (folder.empty() || name.empty() || plat::IsAbsolutePath(name))
        return false;
    size_t start = 0;
    for (;;) {
        const size_t end = name.find_first_of("\\/", start);
        if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
            return false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    fullPath = folder + name;
    return true;
}

} // namespace kx
