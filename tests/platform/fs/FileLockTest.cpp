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

// A per-user folder the player made read-only, or one on a read-only file system, is still held
// and read, and still guarded: flock needs no write access, so an existing lock file is locked
// read-only, and without one the folder itself is locked. A second lock on it is taken either way.
TEST(FileLock, AReadOnlyFolderIsHeldReadAndGuarded)
{
    struct Case {
        const char* what;
        unsigned folderMode;
        int lockFileMode; // -1: none
        const char* expected;
    } cases[] = {
        {"a read-only folder without a lock file", 0500, -1, "Held kept Taken Held; no folder lock: Failed"},
        {"a read-only folder with its lock file", 0500, 0600, "Held kept Taken Held; no folder lock: Held"},
        {"a lock file that may only be read", 0700, 0400, "Held kept Taken Held; no folder lock: Held"},
        {"a read-only folder and lock file", 0500, 0400, "Held kept Taken Held; no folder lock: Held"},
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
            std::string text = StateName(first.Lock(lock, &problem, FileLock::WithoutFile::LockFolder));
            std::string bytes;
            text += plat::ReadWholeFile(folder + "/profiles", bytes) ? " " + bytes : " unread";
            text += std::string(" ") + StateName(second.Lock(lock, nullptr, FileLock::WithoutFile::LockFolder));
            first.Release();
            text += std::string(" ") + StateName(second.Lock(lock, nullptr, FileLock::WithoutFile::LockFolder));
            second.Release();
            text += std::string("; no folder lock: ") + StateName(first.Lock(lock));
            return text + (problem.empty() ? "" : " (" + problem + ")");
        });
        EXPECT_EQ(seen, c.expected) << c.what;
        // The folder stays as the player made it.
        struct stat st;
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.folderMode) << c.what;
        ::chmod(folder.c_str(), 0700);
    }
}
