#include "platform/sys/SingleInstance.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using plat::SingleInstance;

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
