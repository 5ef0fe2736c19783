#include "framework/gui/CFileChangesMonitor.h"
#include "framework/gui/GrantSharedDataAccess.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

using zr::gui::CFileChangesMonitor;

namespace {

struct FastPolling : ::testing::Test {
    void SetUp() override { CFileChangesMonitor::SetPollInterval(30); }
    void TearDown() override
    {
        CFileChangesMonitor::SetPollInterval(1000);
        CFileChangesMonitor::SetDisabled(false);
    }
    static bool WaitFor(CFileChangesMonitor& m)
    {
        for (int i = 0; i < 100; ++i) {
            if (m.HasChanges())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(80)); }
};

} // namespace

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
    Settle();
    EXPECT_FALSE(m.HasChanges());

    dir.Write("b.txt", "22");
    dir.Write("a.txt", "333");
    ASSERT_TRUE(WaitFor(m));
    Settle();
    EXPECT_EQ(m.GetChangedFiles(), (std::vector<std::string>{dir.File("a.txt"), dir.File("b.txt")}));
    m.ClearChanges();
    EXPECT_FALSE(m.HasChanges());

    // An editor that writes a new file and renames it over the old one is still seen.
    dir.Write("tmp", "4");
    ASSERT_EQ(std::rename(dir.File("tmp").c_str(), dir.File("b.txt").c_str()), 0);
    ASSERT_TRUE(WaitFor(m));
    EXPECT_EQ(m.GetChangedFiles(), std::vector<std::string>{dir.File("b.txt")});

    // A file that appears later is never reported.
    m.ClearChanges();
    dir.Write("missing.txt", "now here");
    Settle();
    EXPECT_FALSE(m.HasChanges());
}

TEST_F(FastPolling, DisabledWatchesNothing)
{
    qvtest::TempDir dir;
    dir.Write("a.txt", "1");
    CFileChangesMonitor::SetDisabled(true);
    CFileChangesMonitor m;
    m.AddFile(dir.File("a.txt"));
    Settle();
    dir.Write("a.txt", "22");
    Settle();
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
