/*
 * Checks that kx::UserFilePath joins a save name onto the app-data directory only when the name
 * cannot leave it, and that a refused name leaves the output string untouched. Backslash and slash
 * both count as separators, and the old directory is put back at the end so later tests see it.
 */
#include "game/core/UserFiles.h"

#include "engine/core/Paths.h"

#include <gtest/gtest.h>

namespace {

TEST(UserFiles, NamesStayInsideThePerUserFolder)
{
    const std::string old = Kivo::GetAppDataDirectory();
    Kivo::SetAppDataDirectory("/home/u/data/");
    struct Case {
        const char* name;
        bool accepted;
    } cases[] = {
        {"saves\\3", true},
        {"saves/3.lua", true},
        {"player..dat", true},
        {"..x\\y", true},
        {"", false},
        {"..", false},
        {"saves\\..\\..\\x", false},
        {"saves/../x", false},
        {"a\\..", false},
        {"/etc/passwd", false},
        {"\\x", false},
        {"C:\\saves\\1", false},
        {"c:x", false},
    };
    for (const Case& c : cases) {
        std::string path = "unchanged";
        EXPECT_EQ(kx::UserFilePath(c.name, path), c.accepted) << c.name;
        // An accepted name is appended exactly as given, backslashes included, with no separator
        // added or changed.
        EXPECT_EQ(path, c.accepted ? std::string("/home/u/data/") + c.name : "unchanged") << c.name;
    }
    // An empty app-data directory refuses even a plain relative name.
    Kivo::SetAppDataDirectory("");
    std::string path;
    EXPECT_FALSE(kx::UserFilePath("saves\\1", path)); // no per-user folder: nowhere to write
    Kivo::SetAppDataDirectory(old);
}

} // namespace
