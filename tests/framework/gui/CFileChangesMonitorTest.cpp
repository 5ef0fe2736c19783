#include "framework/gui/CFileChangesMonitor.h"
#include "framework/gui/GrantSharedDataAccess.h"

#include "common/TempDir.h"
#include "common/WaitUntil.h"

#include <gtest/gtest.h>

#include <cstdio>

using zr::gui::CFileChangesMonitor;

namespace {

struct FastPolling : ::testing::Test {
    void SetUp() override { CFileChangesMonitor::SetPollInterval(30); }
    void TearDown() override
    {
        CFileChangesMonitor::SetPollInterval(1000);
        CFileChangesMonitor::SetDisabled(false);
    }
};

} // namespace

// What is reported is decided by looking now (PollNow), as each watcher's poll does.
TEST_F(FastPolling, ReportsEditsAndRenamesOnce)
{
    qvtest::TempDir dir;
    dir.Write("a.txt", "1");
    dir.Write("b.txt", "1");
    CFileChangesMonitor m;
    m.AddFile(dir.File("a.txt"));
    m.AddFile(dir.File("b.txt"));
    m.AddFile(dir.File("a.txt"));
    m.AddFile(dir.File("missing.txt"));
    EXPECT_EQ(m.WatchedCount(), 2u);
    m.PollNow();
    EXPECT_FALSE(m.HasChanges());

    // Edited at once after being added: the stamp to compare with was taken when added.
    dir.Write("b.txt", "22");
    dir.Write("a.txt", "333");
    m.PollNow();
    EXPECT_EQ(m.GetChangedFiles(), (std::vector<std::string>{dir.File("a.txt"), dir.File("b.txt")}));
    m.ClearChanges();
    EXPECT_FALSE(m.HasChanges());
    m.PollNow();
    EXPECT_FALSE(m.HasChanges()); // each change once

    // An editor that writes a new file and renames it over the old one is still seen.
    dir.Write("tmp", "4");
    ASSERT_EQ(std::rename(dir.File("tmp").c_str(), dir.File("b.txt").c_str()), 0);
    m.PollNow();
    EXPECT_EQ(m.GetChangedFiles(), std::vector<std::string>{dir.File("b.txt")});

    // A file that appears later is never reported.
    m.ClearChanges();
    dir.Write("missing.txt", "now here");
    m.PollNow();
    EXPECT_FALSE(m.HasChanges());
}

// The watchers' own threads find an edit by themselves.
TEST_F(FastPolling, WatchersSeeAnEditWithoutBeingAsked)
{
    qvtest::TempDir dir;
    dir.Write("a.txt", "1");
    CFileChangesMonitor m;
    m.AddFile(dir.File("a.txt"));
    dir.Write("a.txt", "22");
    EXPECT_TRUE(qvtest::WaitUntil([&] { return m.HasChanges(); }));
    EXPECT_EQ(m.GetChangedFiles(), std::vector<std::string>{dir.File("a.txt")});
}

TEST_F(FastPolling, DisabledWatchesNothing)
{
    qvtest::TempDir dir;
    dir.Write("a.txt", "1");
    CFileChangesMonitor::SetDisabled(true);
    CFileChangesMonitor m;
    m.AddFile(dir.File("a.txt"));
    EXPECT_EQ(m.WatchedCount(), 0u);
    dir.Write("a.txt", "22");
    m.PollNow();
    EXPECT_FALSE(m.HasChanges());
}

TEST(GrantSharedDataAccess, TrueOnlyForExistingPaths)
{
    qvtest::TempDir dir;
    dir.Write("f", "x");
    EXPECT_TRUE(zr::gui::GrantSharedDataAccess(dir.Path()));
    EXPECT_TRUE(zr::gui::GrantSharedDataAccess(dir.File("f")));
    EXPECT_FALSE(zr::gui::GrantSharedDataAccess(dir.File("nope")));
}
