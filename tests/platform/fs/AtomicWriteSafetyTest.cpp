#include "platform/fs/AtomicFile.h"

#include "common/TempDir.h"
#include "common/WriterChecks.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using qvtest::FolderNames;
using qvtest::ModeOf;

TEST(AtomicWrite, EveryWriteIsPrivateFollowsNoPlantedLinkAndIsAllOrNothing)
{
    qvtest::TempDir dir;
    qvtest::ExpectWritesSafely(dir.File("settings.dat"), [](const std::string& target, int round) {
        return plat::WriteFileAtomically(target, std::string(size_t(100 * round), char('a' + round)));
    });
    qvtest::TempDir below;
    ASSERT_EQ(::mkdir(below.File("sub").c_str(), 0700), 0);
    qvtest::ExpectWritesSafely(below.File("sub/file"), [&](const std::string&, int round) {
        const std::string bytes(size_t(100 * round), 'x');
        return plat::WriteFileBelow(below.Path(), "sub/file", bytes.data(), bytes.size());
    });
}

// A writer killed before its rename leaves its temporary file; a sweep removes those and
// nothing else, not even the temporary file of a writer still at work.
TEST(AtomicWrite, SweepRemovesOnlyWhatKilledWritersLeft)
{
    qvtest::TempDir dir;
    dir.Write("notes.tmp", "mine");
    dir.Write(".data.notrandom.tmp", "mine too");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(qvtest::RunInChild([&] {
                      plat::AtomicFileWriter writer(dir.File("data"));
                      writer.Write("partial", 7);
                      ::_exit(writer.IsOpen() ? 0 : 1); // no destructor: as if killed
                      return 1;
                  }),
                  0);
    }
    EXPECT_EQ(FolderNames(dir.Path()).size(), 4u);

    plat::AtomicFileWriter live(dir.File("data"));
    ASSERT_TRUE(live.Write("whole", 5));
    EXPECT_EQ(plat::RemoveAbandonedTemporaryFiles(dir.Path()), 2);
    EXPECT_EQ(plat::RemoveAbandonedTemporaryFiles(dir.Path()), 0);
    EXPECT_TRUE(live.Commit());
    EXPECT_EQ(dir.Read("data"), "whole");
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{".data.notrandom.tmp", "data", "notes.tmp"}));
    EXPECT_EQ(plat::RemoveAbandonedTemporaryFiles(dir.File("missing")), 0);
}

TEST(AtomicWrite, WriteBelowAFolderFollowsNoLinkInsideIt)
{
    qvtest::ScopedUmask loose(0);
    qvtest::TempDir dir;
    qvtest::TempDir outside;
    outside.Write("victim", "untouched");
    ASSERT_TRUE(plat::WriteFileBelow(dir.Path(), "a/b/c.txt", "abc", 3));
    EXPECT_EQ(dir.Read("a/b/c.txt"), "abc");
    EXPECT_EQ(ModeOf(dir.File("a")), 0700u);
    EXPECT_EQ(ModeOf(dir.File("a/b")), 0700u);
    EXPECT_EQ(ModeOf(dir.File("a/b/c.txt")), 0600u);

    // Links planted in place of a folder lead nowhere; one at the file's name is replaced.
    ASSERT_EQ(::symlink(outside.Path().c_str(), dir.File("evil").c_str()), 0);
    ASSERT_EQ(::symlink(outside.Path().c_str(), dir.File("a/b/deeper").c_str()), 0);
    ASSERT_EQ(::symlink(outside.File("victim").c_str(), dir.File("a/victim").c_str()), 0);
    EXPECT_FALSE(plat::WriteFileBelow(dir.Path(), "evil/x", "x", 1));
    EXPECT_FALSE(plat::WriteFileBelow(dir.Path(), "a/b/deeper/x", "x", 1));
    EXPECT_TRUE(plat::WriteFileBelow(dir.Path(), "a/victim", "x", 1));
    EXPECT_EQ(dir.Read("a/victim"), "x");
    EXPECT_EQ(FolderNames(outside.Path()), std::vector<std::string>{"victim"});
    EXPECT_EQ(outside.Read("victim"), "untouched");

    for (const char* bad : {"", "/abs", "../up", "a/../x", "a//x", "a/./x", "a/", "."})
        EXPECT_FALSE(plat::WriteFileBelow(dir.Path(), bad, "x", 1)) << bad;
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"a", "evil"}));

    // The folder itself may be reached through a link of the user's own.
    ASSERT_EQ(::symlink(dir.Path().c_str(), outside.File("alias").c_str()), 0);
    EXPECT_TRUE(plat::WriteFileBelow(outside.File("alias"), "z", "z", 1));
    EXPECT_EQ(dir.Read("z"), "z");
}

// Files written in a group are renamed together, and none of them when one write fails (here the
// second, past a file-size limit, refused when flushed or while written): the first target keeps
// its old bytes and no temporary file is left. A group not committed changes nothing. Only the
// writers handed the group wait for it: another write of the same thread goes on by itself.
TEST(AtomicWrite, GroupRenamesAllItsFilesOrNone)
{
    using Outcome = plat::AtomicWriteGroup::Outcome;
    qvtest::TempDir dir;
    dir.Write("save", "old save");
    dir.Write("save.player", "old player");
    for (const size_t refused : {size_t(4000), size_t(100000)}) {
        const int status = qvtest::RunInChild(
            [&] {
                plat::AtomicWriteGroup group;
                const bool first = plat::WriteFileAtomically(dir.File("save"), std::string(10, 's'), &group);
                const bool second =
                    plat::WriteFileAtomically(dir.File("save.player"), std::string(refused, 'p'), &group);
                return first && !second && group.Failed() && group.Commit() == Outcome::NotKept ? 0 : 1;
            },
            1000);
        EXPECT_EQ(status, 0) << refused;
        EXPECT_EQ(dir.Read("save"), "old save") << refused;
        EXPECT_EQ(dir.Read("save.player"), "old player") << refused;
        EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"save", "save.player"})) << refused;
    }

    {
        plat::AtomicWriteGroup dropped;
        EXPECT_TRUE(plat::WriteFileAtomically(dir.File("save"), "never", &dropped));
        EXPECT_EQ(dir.Read("save"), "old save");
    }
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"save", "save.player"}));

    // A name that cannot take a file (a folder that is not empty holds the last name) refuses the
    // group before anything is renamed; a file of another folder is refused as one of the group.
    ASSERT_EQ(::mkdir(dir.File("taken").c_str(), 0700), 0);
    dir.Write("taken/inside", "kept");
    {
        plat::AtomicWriteGroup group;
        EXPECT_TRUE(plat::WriteFileAtomically(dir.File("save"), "new save", &group));
        EXPECT_TRUE(plat::WriteFileAtomically(dir.File("new"), "new file", &group));
        EXPECT_TRUE(plat::WriteFileAtomically(dir.File("taken"), "refused", &group));
        EXPECT_EQ(group.Commit(), Outcome::NotKept);
    }
    {
        plat::AtomicWriteGroup group;
        EXPECT_TRUE(plat::WriteFileAtomically(dir.File("save"), "new save", &group));
        EXPECT_FALSE(plat::WriteFileAtomically(dir.File("taken/inside"), "elsewhere", &group));
        EXPECT_EQ(group.Commit(), Outcome::NotKept);
    }
    EXPECT_EQ(dir.Read("save"), "old save");
    EXPECT_EQ(dir.Read("taken/inside"), "kept");
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"save", "save.player", "taken"}));

    plat::AtomicWriteGroup group;
    EXPECT_TRUE(plat::WriteFileAtomically(dir.File("save"), "new save", &group));
    EXPECT_TRUE(plat::WriteFileAtomically(dir.File("taken/inside"), "alone"));
    EXPECT_EQ(dir.Read("taken/inside"), "alone");
    EXPECT_TRUE(plat::WriteFileAtomically(dir.File("save.player"), "new player", &group));
    EXPECT_EQ(dir.Read("save.player"), "old player");
    EXPECT_FALSE(group.Failed());
    EXPECT_EQ(group.Commit(), Outcome::Kept);
    EXPECT_EQ(dir.Read("save"), "new save");
    EXPECT_EQ(dir.Read("save.player"), "new player");
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"save", "save.player", "taken"}));
    EXPECT_TRUE(plat::WriteFileAtomically(dir.File("save"), "alone"));
    EXPECT_EQ(dir.Read("save"), "alone");
}
