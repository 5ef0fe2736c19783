#include "common/TestFiles.h"

#include "platform/fs/FileSystem.h"
#include "platform/sys/Process.h"

namespace qvtest {

std::string HelperProgram(const std::string& name)
{
    const std::string self = plat::ProgramFile();
    return self.substr(0, self.rfind('/') + 1) + name;
}

bool Exists(const std::string& path)
{
    plat::FileStatus st;
    return plat::GetFileStatus(path, st, plat::Links::DoNotFollow);
}

} // namespace qvtest
