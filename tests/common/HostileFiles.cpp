/*
 * Test helpers that build hostile file-system conditions: mounts undone on destruction, FIFOs,
 * files given to another user, time-limited forked children, abandoned temporary files, and
 * renamed texts in save bytes. ScopedMount's Tmpfs and Bind both report through Made, which
 * records the mount point only when the mount succeeded, so the destructor unmounts only what was
 * made.
 */
#include "common/HostileFiles.h"

#include "common/WriterChecks.h"
#include "platform/fs/AtomicFile.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace qvtest {

ScopedMount::~ScopedMount()
{
    // Detached, so that a file still open below cannot keep it there.
    if (!mAt.empty())
        ::umount2(mAt.c_str(), MNT_DETACH);
}

namespace {

void MountPrivately()
{
    // The static runs unshare and the private remount once per process. Their failure is ignored,
    // and mounts then land in the shared namespace.
    static const bool own =
        ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    (void)own;
}

} // namespace

std::string ScopedMount::Tmpfs(const std::string& at, int kb, unsigned mode)
{
    MountPrivately();
    char options[64];
    // With the defaults, kb 64 and mode 0755 give "size=64k,mode=0755".
    std::snprintf(options, sizeof options, "size=%dk,mode=%04o", kb, mode);
    return Made(::mount("qvtest", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options), at);
}

std::string ScopedMount::Bind(const std::string& from, const std::string& at)
{
    MountPrivately();
    return Made(::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr), at);
}

std::string ScopedMount::Made(int result, const std::string& at)
{
    if (result == 0) {
        mAt = at;
        return std::string();
    }
    // errno is saved before any other call can change it.
    const int error = errno;
    // What a machine that does not let this process mount answers.
    if (error == EPERM || error == EACCES || error == ENOSYS || error == ENODEV)
        return std::strerror(error);
    throw std::runtime_error("mount at " + at + " failed: " + std::strerror(error));
}

void MakeFifo(const std::string& path)
{
    if (::mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed: " + path);
}

bool GiveToAnotherUser(const std::string& path, unsigned user, Inside inside)
{
    bool ok = ::lchown(path.c_str(), user, user) == 0;
    if (inside == Inside::Kept)
        return ok;
    std::error_code error;
    // increment(error) is used instead of ++ so that an unreadable entry ends the walk through
    // error rather than throwing. The walk also stops at the first failed lchown.
    for (std::filesystem::recursive_directory_iterator i(path, error), end; ok && !error && i != end;
         i.increment(error))
        ok = ::lchown(i->path().c_str(), user, user) == 0;
    return ok && !error;
}

int RunWithin(unsigned seconds, const std::function<int()>& body)
{
    return RunInChild([&] {
        ::alarm(seconds);
        return body();
    });
}

void LeaveAbandonedTemporaryFile(const std::string& target)
{
    const int status = RunInChild([&] {
        plat::AtomicFileWriter writer(target);
        writer.Write("partial", 7);
        ::_exit(writer.IsOpen() ? 0 : 1); // no destructor: as if killed
        return 1;
    });
    if (status != 0)
        throw std::runtime_error("no temporary file was left for " + target);
}

namespace {

std::string SavedText(const std::string& text)
{
    std::string bytes;
    // For example, "ab" becomes the bytes 02 00 00 00 followed by "ab".
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(char((text.size() >> shift) & 0xFF));
    return bytes + text;
}

} // namespace

bool RenameSavedText(std::string& bytes, const std::string& from, const std::string& to)
{
    const std::string a = SavedText(from), b = SavedText(to);
    size_t at = bytes.find(a);
    if (at == std::string::npos)
        return false;
    // Each search resumes past the inserted text, so a `to` containing `from` is not rewritten
    // again.
    for (; at != std::string::npos; at = bytes.find(a, at + b.size()))
        bytes.replace(at, a.size(), b);
    return true;
}

} // namespace qvtest
