#pragma once
// A one-connection-at-a-time HTTP test server on 127.0.0.1: it records each request's bytes and
// answers with a scripted reply. Every wait is bounded so a broken client cannot hang a test.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qvtest {

class LoopbackServer {
public:
    struct Reply {
        Reply(std::string bytes = std::string(), bool keepOpen = false, bool silent = false)
            : bytes(std::move(bytes)), keepOpen(keepOpen), silent(silent)
        {
        }
        // After the bytes, sends text again and again, up to count times, until the client closes.
        Reply& Repeat(std::string text, size_t count, int pause = 0)
        {
            repeat = std::move(text);
            repeatCount = count;
            pauseMs = pause;
            return *this;
        }

        std::string bytes;     // sent once the request is complete
        bool keepOpen = false; // hold the connection after replying until the client closes
        bool silent = false;   // send nothing at all
        std::string repeat;
        size_t repeatCount = 0;
        int pauseMs = 0; // between repeats
    };

    // On the given port of 127.0.0.1 (one ClosedPort gave), or on a free one when it is 0.
    explicit LoopbackServer(std::vector<Reply> replies, int port = 0) : mReplies(std::move(replies)), mPort(port)
    {
        mListen = BindLoopback(mPort);
        ::listen(mListen, 4);
        mThread = std::thread([this] { Serve(); });
    }
    explicit LoopbackServer(Reply reply, int port = 0) : LoopbackServer(std::vector<Reply>{std::move(reply)}, port) { }

    ~LoopbackServer()
    {
        mQuit = true;
        mThread.join();
        ::close(mListen);
    }

    int Port() const { return mPort; }

    // The requests received so far, waiting up to two seconds for the count to be reached.
    std::vector<std::string> Requests(size_t atLeast = 1)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait_for(lock, std::chrono::seconds(2), [&] { return mRequests.size() >= atLeast; });
        return mRequests;
    }

    // A port on 127.0.0.1 where nothing listens.
    static int ClosedPort()
    {
        int port = 0;
        ::close(BindLoopback(port));
        return port;
    }

private:
    static constexpr int kLimitMs = 10000;

    // A TCP socket bound to a free port of 127.0.0.1.
    static int BindLoopback(int& port)
    {
        int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(uint16_t(port));
        ::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
        return s;
    }

    bool WaitReadable(int fd, int ms)
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }

    // Sends all of bytes unless the client goes away or the time is up; false then.
    template <class Elapsed> bool SendAll(int fd, const std::string& bytes, Elapsed elapsedMs)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            if (mQuit || elapsedMs() >= kLimitMs)
                return false;
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            if (p.revents & (POLLERR | POLLHUP))
                return false;
            ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    static bool RequestComplete(const std::string& r)
    {
        size_t end = r.find("\r\n\r\n");
        if (end == std::string::npos)
            return false;
        size_t body = end + 4;
        size_t cl = r.find("Content-Length: ");
        size_t want = 0;
        if (cl != std::string::npos && cl < end)
            want = std::strtoul(r.c_str() + cl + 16, nullptr, 10);
        return r.size() >= body + want;
    }

    void Serve()
    {
        auto start = std::chrono::steady_clock::now();
        auto elapsedMs = [&] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        };
        size_t served = 0;
        while (!mQuit && served < mReplies.size() && elapsedMs() < kLimitMs) {
            if (!WaitReadable(mListen, 50))
                continue;
            int c = ::accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            const Reply& reply = mReplies[served++];
            std::string request;
            char buf[4096];
            while (!mQuit && !RequestComplete(request) && elapsedMs() < kLimitMs) {
                if (!WaitReadable(c, 50))
                    continue;
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                request.append(buf, static_cast<size_t>(n));
            }
            {
                std::lock_guard<std::mutex> lock(mMutex);
                mRequests.push_back(request);
            }
            mChanged.notify_all();
            bool open = reply.silent || SendAll(c, reply.bytes, elapsedMs);
            for (size_t k = 0; open && k < reply.repeatCount; ++k) {
                if (reply.pauseMs)
                    std::this_thread::sleep_for(std::chrono::milliseconds(reply.pauseMs));
                open = SendAll(c, reply.repeat, elapsedMs);
            }
            if (reply.keepOpen || reply.silent) {
                // Hold the connection until the client closes it or the test ends.
                while (!mQuit && elapsedMs() < kLimitMs) {
                    if (WaitReadable(c, 50) && ::recv(c, buf, sizeof buf, 0) <= 0)
                        break;
                }
            }
            ::close(c);
        }
    }

    std::vector<Reply> mReplies;
    int mListen = -1;
    int mPort = 0;
    std::atomic<bool> mQuit{false};
    std::thread mThread;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<std::string> mRequests;
};

} // namespace qvtest
