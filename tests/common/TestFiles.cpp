/*
 * Locates programs beside the running test, checks paths without following links, and reads whole
 * files.
 */
#include "common/TestFiles.h"

#include "platform/fs/FileSystem.h"
#include "platform/sys/Process.h"

#include <fstream>
#include <sstream>

namespace qvtest {

std::string HelperProgram(const std::string& name)
{
    const std::string self = plat::ProgramFile();
    // With no '/' in the path, rfind gives npos and npos + 1 is 0, so name alone is returned.
    return self.substr(0, self.rfind('/') + 1) + name;
}

bool Exists(const std::string& path)
{
    plat::FileStatus st;
    return plat::GetFileStatus(path, st, plat::Links::DoNotFollow);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace qvtest
