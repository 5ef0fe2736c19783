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
    return error == ELOOP  ? "it is a link"
        : error == EISDIR  ? "it is not a regular file"
        : error == ENOTDIR ? "it is not a folder"
                           : std::strerror(error);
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

FileLock::State FileLock::Lock(const std::string& programPath, std::string* problem)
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
    // flock needs no write access: a file that may only be read locks as well.
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::openat(at.Folder(), at.Name(), at.OpenFlags(O_RDONLY | flags));
    return Take(fd, false, why);
}

FileLock::State FileLock::LockFolder(const std::string& programPath, std::string* problem)
{
    Release();
    std::string dummy;
    std::string& why = problem ? *problem : dummy;
    why.clear();
    // A new open of the folder (of the held one below a hold), whose lock others' opens meet.
    const PathAt at(MapPath(programPath));
    return Take(at.OpenAsFolder(), true, why);
}

FileLock::State FileLock::Take(int fd, bool folder, std::string& why)
{
    if (fd < 0) {
        why = OpenProblem(errno);
        return State::Failed;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        why = folder ? "it is not a folder" : "it is not a regular file";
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
