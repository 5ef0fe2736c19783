/*
 * Wraps a POSIX non-blocking IPv4 TCP socket. The caller resolves the host, calls Create and
 * StartConnect, then calls WaitFor with writable to learn when the connection finishes or fails.
 * After that it alternates WaitFor with Send and Receive, which return kWouldBlock instead of
 * blocking. poll bounds every wait, and EINTR is either retried or treated as a timeout, never as
 * an error.
 */
#include "platform/net/TcpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plat {

TcpSocket::Resolve TcpSocket::ResolveIPv4(const std::string& host, uint32_t& addressOut)
{
    in_addr direct{};
    // A dotted numeric address is taken as it is, without a lookup.
    if (!host.empty() && inet_pton(AF_INET, host.c_str(), &direct) == 1) {
        addressOut = direct.s_addr;
        return Resolve::Ok;
    }
    // A std::string may hold an embedded NUL, and c_str would then cut the name short and look up
    // a different one, so such names are refused.
    if (host.empty() || host.find('\0') != std::string::npos)
        return Resolve::NotFound;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list)
        return Resolve::NotFound;
    Resolve answer = Resolve::NotFound;
    // The first IPv4 entry wins, and the list is freed on every path after a successful lookup.
    for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr) {
            addressOut = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
            // INADDR_NONE is treated as no answer.
            answer = addressOut == INADDR_NONE ? Resolve::NotFound : Resolve::Ok;
            break;
        }
    }
    freeaddrinfo(list);
    return answer;
}

bool TcpSocket::Create()
{
    // Any previous descriptor is closed first, so Create can be called again on the same object.
    Close();
    mFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    return mFd >= 0;
}

bool TcpSocket::StartConnect(uint32_t address, int port)
{
    if (mFd < 0 || port < 0 || port > 65535)
        return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = address;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(mFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
        return true;
    // EINPROGRESS is the normal answer of a non-blocking connect. After EINTR the connection also
    // carries on asynchronously, and WaitFor reports its outcome.
    return errno == EINPROGRESS || errno == EINTR;
}

TcpSocket::Wait TcpSocket::WaitFor(bool readable, bool writable, int timeoutMs)
{
    if (mFd < 0)
        return Wait::Error;
    pollfd p{};
    p.fd = mFd;
    p.events = static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
    int n = ::poll(&p, 1, timeoutMs);
    if (n < 0)
        return errno == EINTR ? Wait::Timeout : Wait::Error;
    if (n == 0)
        return Wait::Timeout;
    int err = 0;
    socklen_t len = sizeof err;
    // SO_ERROR carries the result of an asynchronous connect, such as a refusal, which poll alone
    // reports only as readiness.
    if (::getsockopt(mFd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
        return Wait::Error;
    // A peer that hung up is still readable: the next receive reports the end.
    if (readable && (p.revents & (POLLIN | POLLHUP)))
        return Wait::Ready;
    if (writable && (p.revents & POLLOUT))
        return Wait::Ready;
    // None of the requested events arrived, but the socket reports an error or a hang-up, for
    // example a hang-up while waiting only to write.
    if (p.revents & (POLLERR | POLLNVAL | POLLHUP))
        return Wait::Error;
    // Reached when poll woke only for an event that was not asked for.
    return Wait::Timeout;
}

long TcpSocket::Send(const char* data, size_t size)
{
    if (mFd < 0)
        return -1;
    ssize_t n;
    do {
        // MSG_NOSIGNAL makes writing to a closed connection fail with EPIPE instead of raising
        // SIGPIPE. EINTR restarts the call.
        n = ::send(mFd, data, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return kWouldBlock;
    return static_cast<long>(n);
}

long TcpSocket::Receive(char* buffer, size_t size)
{
    if (mFd < 0)
        return -1;
    ssize_t n;
    do {
        n = ::recv(mFd, buffer, size, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return kWouldBlock;
    // 0 means the peer closed the connection. Values below 0 other than kWouldBlock are failures.
    return static_cast<long>(n);
}

void TcpSocket::Close()
{
    // Resetting to -1 makes Close idempotent, and later calls then return errors instead of
    // touching a reused descriptor.
    if (mFd >= 0) {
        ::close(mFd);
        mFd = -1;
    }
}

} // namespace plat
