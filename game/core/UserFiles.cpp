/*
 * Builds paths inside the per-user folder and tracks which atomic write group, if any, the running
 * save has lent out. A SaveFilesJoin sets the process-wide Joined record for its lifetime and puts
 * the previous record back when destroyed, so joins nest. SaveGroupFor gives the group only to
 * files whose mapped folder equals the save's folder.
 */
#include "game/core/UserFiles.h"

#include "engine/core/Paths.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/PathMap.h"

namespace kx {
namespace {

struct Joined {
    plat::AtomicWriteGroup* group = nullptr;
    std::string folder; // mapped, of the save
};

Joined& Current()
{
    static Joined joined;
    return joined;
}

std::string MappedFolderOf(const std::string& path)
{
    const std::string mapped = plat::MapPath(path);
    const size_t slash = mapped.rfind('/');
    // The part of the mapped path before its last '/'; a path with no '/' gives an empty folder.
    return slash == std::string::npos ? std::string() : mapped.substr(0, slash);
}

} // namespace

bool HasUserFolder()
{
    return !Kivo::GetAppDataDirectory().empty();
}

bool UserFilePath(const std::string& name, std::string& fullPath)
{
    const std::string folder = Kivo::GetAppDataDirectory();
    if (folder.empty() || name.empty() || plat::IsAbsolutePath(name))
        return false;
    size_t start = 0;
    // Checks each component between '\' or '/' separators. "a/../b" is refused, while "..x"
    // passes, since only a component exactly equal to ".." is refused.
    for (;;) {
        const size_t end = name.find_first_of("\\/", start);
        if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
            return false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // fullPath is written only when the name is accepted.
    fullPath = folder + name;
    return true;
}

SaveFilesJoin::SaveFilesJoin(plat::AtomicWriteGroup& group, const std::string& savePath)
    : mPreviousGroup(Current().group), mPreviousFolder(Current().folder)
{
    Current() = {&group, MappedFolderOf(savePath)};
}

SaveFilesJoin::~SaveFilesJoin()
{
    Current() = {mPreviousGroup, mPreviousFolder};
}

plat::AtomicWriteGroup* SaveGroupFor(const std::string& fullPath)
{
    const Joined& joined = Current();
    return joined.group && MappedFolderOf(fullPath) == joined.folder ? joined.group : nullptr;
}

} // namespace kx
