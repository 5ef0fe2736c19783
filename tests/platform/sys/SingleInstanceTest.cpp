#include "platform/sys/SingleInstance.h"

#include "common/HostileFiles.h"
#include "common/TempDir.h"
#include "common/WriterChecks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

using plat::SingleInstance;

namespace {

// $XDG_RUNTIME_DIR set for the life of one test.
class RuntimeFolderVariable {
public:
    explicit RuntimeFolderVariable(const std::string& folder)
    {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        mHadOld = old != nullptr;
        if (old)
            mOld = old;
        ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    ~RuntimeFolderVariable()
    {
        if (mHadOld)
            ::setenv("XDG_RUNTIME_DIR", mOld.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }

private:
    std::string mOld;
    bool mHadOld = false;
};

} // namespace

TEST(SingleInstanceTest, SecondStartNotifiesTheFirst)
{
    qvtest::TempDir tmp;
    SingleInstance first("ProductMutex", tmp.Path());
    ASSERT_TRUE(first.Acquire());
    EXPECT_FALSE(first.PollNotified());

    // The lock is per open file, so a second start is a second process.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        SingleInstance second("ProductMutex", tmp.Path());
        bool refused = !second.Acquire();
        bool sent = second.NotifyFirst();
        ::_exit(refused && sent ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(first.PollNotified());
    EXPECT_FALSE(first.PollNotified());
}

TEST(SingleInstanceTest, LockIsFreedWithTheInstance)
{
    qvtest::TempDir tmp;
    {
        SingleInstance first("Other Product", tmp.Path());
        ASSERT_TRUE(first.Acquire());
    }
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        SingleInstance again("Other Product", tmp.Path());
        ::_exit(again.Acquire() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A first instance that does not read (loading, a dialog open) lets its queue fill; later starts
// still hand over at once instead of waiting for room.
TEST(SingleInstanceTest, SecondStartsNeverWaitForAFirstThatDoesNotRead)
{
    qvtest::TempDir tmp;
    SingleInstance first("Busy Product", tmp.Path());
    ASSERT_TRUE(first.Acquire());
    for (int start = 1; start <= 12; ++start) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::alarm(10); // a start that blocks ends here, and the test fails
            SingleInstance second("Busy Product", tmp.Path());
            bool refused = !second.Acquire();
            bool told = second.NotifyFirst();
            ::_exit(refused && told ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "start " << start << " blocked";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "start " << start;
    }
    EXPECT_TRUE(first.PollNotified());
}

// The runtime folder is used only when it is this user's and closed to everyone else (0700);
// otherwise the files go where the /tmp fallback puts them.
TEST(SingleInstanceTest, RuntimeFolderIsUsedOnlyWhenClosedToOthers)
{
    struct Case {
        const char* what;
        unsigned mode;
        bool theirs;
        bool used;
    } cases[] = {
        {"private", 0700, false, true},
        {"sticky and open to all", 01777, false, false},
        {"readable by others", 0755, false, false},
        {"open to the group", 0770, false, false},
        {"another user's", 0700, true, false},
    };
    std::string notRun;
    for (const Case& c : cases) {
        qvtest::TempDir run;
        ASSERT_EQ(::chmod(run.Path().c_str(), c.mode), 0);
        if (c.theirs && !qvtest::GiveToAnotherUser(run.Path())) {
            notRun += std::string(" ") + c.what;
            continue;
        }
        RuntimeFolderVariable variable(run.Path());
        const std::string folder = SingleInstance::DefaultFolder();
        EXPECT_EQ(folder == run.Path(), c.used) << c.what;
        if (!c.used) {
            EXPECT_EQ(folder, folder.empty() ? "" : "/tmp/quorvanta-" + std::to_string(::getuid())) << c.what;
        }
    }
    if (!notRun.empty())
        GTEST_SKIP() << "only root can give a folder to another user; not run:" << notRun;
}

// In a runtime folder others may write, anyone could hold the lock file, and the game would take
// itself for a second instance and leave at once.
TEST(SingleInstanceTest, ALockHeldInAnOpenRuntimeFolderIsNoSecondInstance)
{
    qvtest::TempDir run;
    ASSERT_EQ(::chmod(run.Path().c_str(), 01777), 0);
    RuntimeFolderVariable variable(run.Path());
    const std::string name = "Planted" + std::to_string(::getpid());
    // flock locks of two opens conflict within one process too.
    const int planted = ::open(run.File(name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(planted, 0);
    ASSERT_EQ(::flock(planted, LOCK_EX | LOCK_NB), 0);
    qvtest::GiveToAnotherUser(run.File(name + ".lock"));
    const std::string folder = SingleInstance::DefaultFolder();
    {
        SingleInstance game(name);
        EXPECT_TRUE(game.Acquire());
    }
    ::close(planted);
    if (!folder.empty())
        ::unlink((folder + "/" + name + ".lock").c_str());
}

// The data lock is the data folder itself: another instance on the same data finds it taken
// whatever its runtime folder, in this process or another, until the first is gone. Nothing is
// made in the folder. The first never takes its own socket for another instance's.
TEST(SingleInstanceTest, TheDataLockGoesWithTheDataFolder)
{
    qvtest::TempDir data, firstRun, secondRun;
    const std::string lock = data.Path();
    auto second = [&] {
        SingleInstance other("Product", secondRun.Path());
        return other.LockData(lock);
    };
    {
        SingleInstance first("Product", firstRun.Path());
        ASSERT_EQ(first.LockData(lock), SingleInstance::DataLock::Held);
        EXPECT_EQ(qvtest::FolderNames(data.Path()), std::vector<std::string>{});
        ASSERT_TRUE(first.Acquire());
        EXPECT_FALSE(first.NotifyFirst());
        EXPECT_FALSE(first.PollNotified());
        EXPECT_EQ(second(), SingleInstance::DataLock::Taken);
        EXPECT_EQ(qvtest::RunInChild([&] { return int(second()); }), int(SingleInstance::DataLock::Taken));
    }
    EXPECT_EQ(second(), SingleInstance::DataLock::Held);
}

// The data lock goes with the folder it was asked for: locking another folder's data gives the
// first up and holds the second. A runtime folder that is the data folder itself holds both
// locks, the runtime lock in a file of its own.
TEST(SingleInstanceTest, TheDataLockFollowsItsFolderAndLeavesTheRuntimeLockAlone)
{
    qvtest::TempDir one, two;
    const std::string lockOne = one.Path(), lockTwo = two.Path();
    auto other = [&](const std::string& lock) {
        SingleInstance instance("Product", one.Path());
        return instance.LockData(lock);
    };
    SingleInstance game("ProductMutex", one.Path());
    ASSERT_EQ(game.LockData(lockOne), SingleInstance::DataLock::Held);
    EXPECT_TRUE(game.Acquire()) << "the game took its own data lock for another instance's";
    EXPECT_EQ(game.LockData(lockOne), SingleInstance::DataLock::Held);
    EXPECT_EQ(other(lockOne), SingleInstance::DataLock::Taken);

    ASSERT_EQ(game.LockData(lockTwo), SingleInstance::DataLock::Held);
    EXPECT_EQ(other(lockTwo), SingleInstance::DataLock::Taken);
    EXPECT_EQ(other(lockOne), SingleInstance::DataLock::Held);
}
