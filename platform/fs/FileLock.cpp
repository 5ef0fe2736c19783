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

FileLock::State FileLock::Lock(const std::string& programPath, std::string* problem)
{
    Release();
    std::string dummy;
    std::string& why = problem ? *problem : dummy;
    why.clear();
    // Never blocks on a FIFO planted at the name, never follows a link there; the descriptor
    // stays out of programs the game starts, which would otherwise keep the lock after it ends.
    const PathAt at(MapPath(programPath));
    const int fd = at.Ok()
        ? ::openat(at.Folder(), at.Name(),
                   at.OpenFlags(O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY), 0600)
        : -1;
    if (fd < 0) {
        why = errno == ELOOP ? "it is a link" : errno == EISDIR ? "it is not a regular file" : std::strerror(errno);
        return State::Failed;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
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
