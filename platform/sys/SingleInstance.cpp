#include "platform/sys/SingleInstance.h"

#include "platform/fs/FileSystem.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace plat {
namespace {

const char kRaise[] = "raise";

std::string SafeName(const std::string& name)
{
    std::string r;
    for (char c : name)
        r += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return r.empty() ? std::string("app") : r;
}

bool FillAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

std::string SingleInstance::DefaultFolder()
{
    return PrivateRuntimeFolder();
}

SingleInstance::SingleInstance(const std::string& name, const std::string& folder)
{
    std::string dir = folder.empty() ? DefaultFolder() : folder;
    if (dir.empty())
        return;
    std::string base = dir + "/" + SafeName(name);
    mLockPath = base + ".lock";
    mSocketPath = base + ".sock";
}

SingleInstance::~SingleInstance()
{
    if (mSocketFd >= 0) {
        ::close(mSocketFd);
        ::unlink(mSocketPath.c_str());
    }
}

bool SingleInstance::Acquire()
{
    if (mRuntimeLock.IsHeld())
        return true;
    // Without a place for the files no later start can reach this one: run as the only
    // instance. The data lock (LockData) still keeps a second game off the same data.
    if (mLockPath.empty())
        return true;
    const FileLock::State lock = mRuntimeLock.Lock(mLockPath);
    if (lock == FileLock::State::Taken)
        return false;
    if (lock == FileLock::State::Failed)
        return true;
    // Holding the lock, any socket file left is stale.
    ::unlink(mSocketPath.c_str());
    sockaddr_un addr;
    int s = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s >= 0 && FillAddress(mSocketPath, addr) && ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        int on = 1;
        ::setsockopt(s, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
        ::chmod(mSocketPath.c_str(), 0600);
        mSocketFd = s;
    } else if (s >= 0) {
        ::close(s);
    }
    return true;
}

SingleInstance::DataLock SingleInstance::LockData(const std::string& folder, std::string* problem)
{
    if (problem)
        problem->clear();
    if (mDataLock.IsHeld() && folder == mDataFolder)
        return DataLock::Held;
    mDataFolder = folder;
    return mDataLock.LockFolder(folder, problem);
}

bool SingleInstance::NotifyFirst()
{
    sockaddr_un addr;
    // The socket is this instance's own then: nobody else would hear.
    if (mRuntimeLock.IsHeld() || mSocketPath.empty() || !FillAddress(mSocketPath, addr))
        return false;
    int s = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    // Never waits: a first instance that is not reading (still loading, a dialog open) lets its
    // queue fill, and a full queue means it has been told already.
    bool ok =
        ::sendto(s, kRaise, sizeof kRaise - 1, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&addr), sizeof addr) >= 0 ||
        errno == EAGAIN || errno == EWOULDBLOCK;
    ::close(s);
    return ok;
}

bool SingleInstance::PollNotified()
{
    if (mSocketFd < 0)
        return false;
    bool notified = false;
    for (;;) {
        char data[16];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec iov{data, sizeof data};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        ssize_t n = ::recvmsg(mSocketFd, &msg, 0);
        if (n < 0)
            break;
        // Only a process of the same user may bring the window forward.
        bool sameUser = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                ucred cred;
                std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
                sameUser = cred.uid == ::getuid();
            }
        }
        if (sameUser && size_t(n) == sizeof kRaise - 1 && std::memcmp(data, kRaise, size_t(n)) == 0)
            notified = true;
    }
    return notified;
}

} // namespace plat
