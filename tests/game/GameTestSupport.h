#pragma once
// A scratch folder that is both the working folder and the per-user folder of one test, as the
// game has them at run time; both are restored afterwards.
#include "common/TempDir.h"
#include "common/TestFiles.h"
#include "engine/core/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include <string>

namespace qvtest {

class GameFolders {
public:
    GameFolders() : mOldCwd(Kivo::CurrentDirectory()), mOldAppData(Kivo::GetAppDataDirectory())
    {
        if (::chdir(mDir.Path().c_str()) != 0)
            throw std::runtime_error("chdir failed");
        ::mkdir("user", 0700);
        ::mkdir("user/saves", 0700);
        Kivo::SetAppDataDirectory(mDir.Path() + "/user/");
    }
    ~GameFolders()
    {
        Kivo::SetAppDataDirectory(mOldAppData);
        if (::chdir(mOldCwd.c_str()) != 0)
            std::abort();
    }
    GameFolders(const GameFolders&) = delete;
    GameFolders& operator=(const GameFolders&) = delete;

    const TempDir& Dir() const { return mDir; }
    // A file in the working folder ("properties/x.xml") or the per-user folder ("user/saves/1").
    void Write(const std::string& name, const std::string& bytes) const { mDir.Write(name, bytes); }
    std::string Read(const std::string& name) const { return mDir.Read(name); }
    bool Exists(const std::string& name) const { return qvtest::Exists(mDir.File(name)); }

private:
    TempDir mDir;
    std::string mOldCwd;
    std::string mOldAppData;
};

} // namespace qvtest
