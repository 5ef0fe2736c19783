#include "platform/fs/FileLock.h"

#include "common/HostileFiles.h"
#include "common/TempDir.h"

#include "platform/fs/FileSystem.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using plat::FileLock;

namespace {

const char* StateName(FileLock::State state)
{
    return state == FileLock::State::Held ? "Held" : state == FileLock::State::Taken ? "Taken" : "Failed";
}

// Runs body in a forked child, as kOtherUser when this process is root (whose permission bits
// stop nothing), and gives back the text body made, or what went wrong.
std::string AsAPlayer(const std::function<std::string()>& body)
{
    int out[2];
    if (::pipe(out) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        std::string text = "could not become another user";
        if (::geteuid() != 0 ||
            (::setgroups(0, nullptr) == 0 && ::setgid(qvtest::kOtherUser) == 0 && ::setuid(qvtest::kOtherUser) == 0))
            text = body();
        const bool written = ::write(out[1], text.data(), text.size()) == ssize_t(text.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(out[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "the child failed: " + text;
}

} // namespace

// The per-user folder is locked itself, held: one object whatever its mode (one the player made
// read-only, or one on a read-only file system, is still held, read and guarded, flock needing no
// write access) and whatever is done to the names in it or its mode while the lock is held. A
// lock file left by an earlier build counts for nothing; a file lock on it stays a lock of its own.
TEST(FileLock, TheHeldFolderIsLockedWhateverItsModeAndNames)
{
    struct Case {
        const char* what;
        unsigned folderMode;
        int lockFileMode;                   // -1: none
        bool madeWritable, lockFileRemoved; // while the first lock is held
        const char* expected;
    } cases[] = {
        {"a read-only folder", 0500, -1, false, false, "Held kept Taken Held; a file lock: Failed"},
        {"a read-only folder made writable", 0500, -1, true, false, "Held kept Taken Held; a file lock: Held"},
        {"a read-only folder with a lock file", 0500, 0600, false, false, "Held kept Taken Held; a file lock: Held"},
        {"a lock file removed", 0700, 0400, false, true, "Held kept Taken Held; a file lock: Held"},
        {"a read-only folder made writable, its lock file removed", 0500, 0400, true, true,
         "Held kept Taken Held; a file lock: Held"},
    };
    for (const Case& c : cases) {
        qvtest::TempDir tmp;
        const std::string folder = tmp.File("product"), lock = folder + "/ProductData.lock";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        tmp.Write("product/profiles", "kept");
        if (c.lockFileMode >= 0) {
            tmp.Write("product/ProductData.lock", "");
            ASSERT_EQ(::chmod(lock.c_str(), unsigned(c.lockFileMode)), 0);
        }
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        if (::geteuid() == 0)
            ASSERT_TRUE(qvtest::GiveToAnotherUser(tmp.Path(), qvtest::kOtherUser, qvtest::Inside::Given));
        const std::string seen = AsAPlayer([&] {
            std::string problem;
            if (!plat::IsUsable(plat::HoldPrivateFolder(folder, &problem)))
                return "not held: " + problem;
            FileLock first, second;
            std::string text = StateName(first.LockFolder(folder, &problem));
            std::string bytes;
            text += plat::ReadWholeFile(folder + "/profiles", bytes) ? " " + bytes : " unread";
            if (c.madeWritable && ::chmod(folder.c_str(), 0700) != 0)
                return text + " not made writable";
            if (c.lockFileRemoved && ::unlink(lock.c_str()) != 0)
                return text + " lock file not removed";
            text += std::string(" ") + StateName(second.LockFolder(folder));
            first.Release();
            text += std::string(" ") + StateName(second.LockFolder(folder));
            second.Release();
            text += std::string("; a file lock: ") + StateName(first.Lock(lock));
            return text + (problem.empty() ? "" : " (" + problem + ")");
        });
        EXPECT_EQ(seen, c.expected) << c.what;
        // The folder stays as the player made it.
        struct stat st;
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.madeWritable ? 0700u : c.folderMode) << c.what;
        ::chmod(folder.c_str(), 0700);
    }
}

// Only a folder of this user's is locked, never through a name that is no folder.
TEST(FileLock, AFolderLockRefusesWhatIsNoFolder)
{
    qvtest::TempDir tmp;
    tmp.Write("file", "x");
    FileLock lock;
    std::string problem;
    EXPECT_EQ(lock.LockFolder(tmp.File("file"), &problem), FileLock::State::Failed);
    EXPECT_EQ(problem, "it is not a folder");
    EXPECT_EQ(lock.LockFolder(tmp.File("missing"), &problem), FileLock::State::Failed);
    EXPECT_FALSE(problem.empty());
    EXPECT_FALSE(lock.IsHeld());
}
