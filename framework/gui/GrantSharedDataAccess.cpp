#include "framework/gui/GrantSharedDataAccess.h"

#include "platform/fs/PathMap.h"

#include <sys/stat.h>

namespace zr {
namespace gui {

bool GrantSharedDataAccess(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(plat::MapPath(path).c_str(), &st) == 0;
}

} // namespace gui
} // namespace zr
