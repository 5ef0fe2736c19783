/*
 * Makes a unique scratch folder under the test output folder, and removes it with all its contents
 * when the object goes.
 */
#include "common/TempDir.h"

#include "common/TestFiles.h"

#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <stdexcept>
#include <unistd.h>

namespace qvtest {

TempDir::TempDir()
{
    std::string tmpl = std::string(QV_TEST_OUTPUT_DIR) + "/tmp.XXXXXX";
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    mPath = tmpl;
}

// FTW_DEPTH removes each entry before its folder; FTW_PHYS removes a link itself, never what it
// points to.
TempDir::~TempDir()
{
    ::nftw(
        mPath.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const
{
    std::ofstream f(File(name), std::ios::binary);
    f << bytes;
}

std::string TempDir::Read(const std::string& name) const
{
    return ReadFile(File(name));
}

} // namespace qvtest
