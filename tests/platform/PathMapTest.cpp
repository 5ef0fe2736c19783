/*
 * Checks that MapPath turns backslash paths into slash paths and drops a drive letter.
 * IsAbsolutePath accepts a slash, a backslash or a drive letter at the start. Existing folders and
 * files are matched without regard to case, and the parts that are not found are kept as written.
 */
#include "platform/fs/PathMap.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(PathMap, BackslashesAndDriveLetters)
{
    EXPECT_EQ(plat::MapPath("a\\b\\c.txt"), "a/b/c.txt");
    EXPECT_EQ(plat::MapPath("C:\\x\\y"), "/x/y");
    EXPECT_TRUE(plat::IsAbsolutePath("/etc"));
    EXPECT_TRUE(plat::IsAbsolutePath("\\etc"));
    EXPECT_TRUE(plat::IsAbsolutePath("c:\\x"));
    EXPECT_FALSE(plat::IsAbsolutePath("x\\y"));
    EXPECT_FALSE(plat::IsAbsolutePath(""));
}

TEST(PathMap, FindsExistingNamesWithoutRegardToCase)
{
    qvtest::TempDir dir;
    ::mkdir(dir.File("Properties").c_str(), 0755);
    dir.Write("Properties/Resources.XML", "x");
    // The result takes the spelling found on disk, not the spelling that was asked for.
    EXPECT_EQ(plat::MapPath(dir.Path() + "\\properties\\resources.xml"), dir.Path() + "/Properties/Resources.XML");
    // A missing file keeps the found folder, so it can be created there.
    EXPECT_EQ(plat::MapPath(dir.Path() + "\\PROPERTIES\\new.xml"), dir.Path() + "/Properties/new.xml");
    // Nothing matches, so every part keeps its given spelling.
    EXPECT_EQ(plat::MapPath(dir.Path() + "\\nothing\\Here"), dir.Path() + "/nothing/Here");
}
