#include "platform/fs/FileLock.h"

#include "platform/fs/PathAt.h"
#include "platform/fs/PathMap.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plat {
namespace {

std::string OpenProblem(int error)
{
    return error == ELOOP ? "it is a link" : error == EISDIR ? "it is not a regular file" : std::strerror(error);
}

} // namespace

FileLock::~FileLock()
{
    Release();
}

void FileLock::Release()
{
    if (mFd >= 0)
        ::close(mFd); // the lock goes with the last descriptor of its open
    mFd = -1;
}

FileLock::State FileLock::Lock(const std::string& programPath, std::string* problem, WithoutFile withoutFile)
{
    Release();
    std::string dummy;
    std::string& why = problem ? *problem : dummy;
    why.clear();
    // Never blocks on a FIFO planted at the name, never follows a link there; the descriptor
    // stays out of programs the game starts, which would otherwise keep the lock after it ends.
    PathAt::Options inFolder;
    inFolder.openFolder = true;
    const PathAt at(MapPath(programPath), inFolder);
    if (!at.Ok()) {
        why = OpenProblem(errno);
        return State::Failed;
    }
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = ::openat(at.Folder(), at.Name(), at.OpenFlags(O_RDWR | O_CREAT | flags), 0600);
    // flock needs no write access: a file that may only be read locks as well, so a folder made
    // read-only is still guarded against a second game.
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::openat(at.Folder(), at.Name(), at.OpenFlags(O_RDONLY | flags));
    bool isFolder = false;
    if (fd < 0 && errno == ENOENT && withoutFile == WithoutFile::LockFolder) {
        // A new open of the folder, whose lock others' opens of it meet.
        fd = ::openat(at.Folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        isFolder = true;
    }
    if (fd < 0) {
        why = OpenProblem(errno);
        return State::Failed;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (!isFolder && !S_ISREG(st.st_mode))
        why = "it is not a regular file";
    else if (st.st_uid != ::geteuid())
        why = "it belongs to another user";
    if (!why.empty()) {
        ::close(fd);
        return State::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return State::Taken;
        why = std::strerror(error);
        return State::Failed;
    }
    mFd = fd;
    return State::Held;
}

} // namespace plat
