/*
 * Probes files with lstat, readdir and chmod, and runs code in a forked child under a file-size
 * limit. ExpectWritesSafely drives a caller's writer through three rounds: a fresh write under
 * umask 0, a rewrite with links planted at guessable temporary names, and a write in a child whose
 * files cannot pass 16 bytes. Each round is judged by the mode, the folder listing and the bytes
 * on disk.
 */
#include "common/WriterChecks.h"

#include "common/TempDir.h"
#include "common/TestFiles.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace qvtest {

bool IsLink(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

unsigned ModeOf(const std::string& path)
{
    struct stat st;
    // 07777 keeps the permission, setuid, setgid and sticky bits; a missing path gives 0xFFFFFFFF,
    // which has every bit set, so EntriesOpenToOthers lists a vanished entry as open.
    return ::lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0xFFFFFFFFu;
}

namespace {

bool IsFolder(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

void OpenToOthers(const std::string& path)
{
    // A link is left alone because chmod would follow it and change its target.
    if (IsLink(path))
        return;
    const bool folder = IsFolder(path);
    EXPECT_EQ(::chmod(path.c_str(), folder ? 0755 : 0644), 0) << path;
    if (folder)
        for (const std::string& name : FolderNames(path))
            OpenToOthers(path + "/" + name);
}

std::vector<std::string> EntriesOpenToOthers(const std::string& path)
{
    std::vector<std::string> open;
    // The & 0077 picks the group and other bits: 0644 gives 044, so the entry is listed; 0600
    // gives 0.
    if (!IsLink(path) && (ModeOf(path) & 0077))
        open.push_back(path);
    if (IsFolder(path)) {
        for (const std::string& name : FolderNames(path)) {
            const std::vector<std::string> below = EntriesOpenToOthers(path + "/" + name);
            open.insert(open.end(), below.begin(), below.end());
        }
    }
    return open;
}

ScopedUmask::ScopedUmask(unsigned mask) : mOld(::umask(mode_t(mask))) { }

ScopedUmask::~ScopedUmask()
{
    ::umask(mode_t(mOld));
}

int RunInChild(const std::function<int()>& body, int64_t limitBytes)
{
    std::fflush(nullptr); // nothing buffered is written twice
    pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    // The child leaves by _exit, so the parent's atexit handlers, static destructors and test
    // teardown never run in it.
    if (pid == 0) {
        if (limitBytes >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{rlim_t(limitBytes), rlim_t(limitBytes)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(99);
        }
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void ExpectWritesSafely(const std::string& target, const FileWriteFn& write)
{
    // For the target /tmp/d/save, folder is /tmp/d and name is save.
    const std::string folder = target.substr(0, target.rfind('/'));
    const std::string name = target.substr(folder.size() + 1);
    // Under umask 0, a writer that leaves the mode to the umask would make 0666, so 0600 shows
    // that the writer sets the mode itself.
    ScopedUmask loose(0);

    ASSERT_TRUE(write(target, 1)) << target;
    EXPECT_EQ(ModeOf(target), 0600u) << target;
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{name}) << "left beside " << target;

    // Someone else's links at the names a predictable writer would use.
    TempDir outside;
    outside.Write("victim", "victim's own bytes");
    const std::vector<std::string> planted = {name + ".tmp", "." + name + ".tmp", name + "~"};
    for (const std::string& p : planted)
        ASSERT_EQ(::symlink(outside.File("victim").c_str(), (folder + "/" + p).c_str()), 0);
    // The 0644 target shows whether the rewrite carries the old mode over or sets 0600 again.
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    EXPECT_TRUE(write(target, 2)) << target;
    EXPECT_EQ(outside.Read("victim"), "victim's own bytes") << target;
    EXPECT_EQ(ModeOf(target), 0600u) << target;
    for (const std::string& p : planted) {
        // A writer that replaced a planted link with its own file fails here; the links are then
        // removed so the last round starts from the target alone.
        EXPECT_TRUE(IsLink(folder + "/" + p)) << p;
        ::unlink((folder + "/" + p).c_str());
    }

    // A write that cannot finish: the writer says so and the old file stays whole.
    const std::string old = ReadFile(target);
    // The 16-byte limit makes the child's writes fail with EFBIG; status 1 means the writer still
    // claimed success.
    const int status = RunInChild([&] { return write(target, 3) ? 1 : 0; }, 16);
    EXPECT_EQ(status, 0) << target << ": the write under a file-size limit did not report failure";
    // The file is read after the child has ended, so a half-written replacement shows here.
    EXPECT_EQ(ReadFile(target), old) << target;
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{name}) << "left beside " << target;
}

} // namespace qvtest
