/*
 * Answers whether a non-empty path names an existing file or folder.
 */
#include "framework/gui/GrantSharedDataAccess.h"

#include "platform/fs/FileSystem.h"

namespace zr {
namespace gui {

bool GrantSharedDataAccess(const std::string& path)
{
    return !path.empty() && plat::FileExists(path);
}

} // namespace gui
} // namespace zr
