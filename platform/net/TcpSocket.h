#pragma once
// A non-blocking IPv4 TCP socket for the HTTP client: every wait is bounded, so a worker can
// always notice a stop request. Sending never raises SIGPIPE.
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

class TcpSocket {
public:
    enum class Resolve { Ok, NotFound };
    enum class Wait { Ready, Timeout, Error };

    TcpSocket() = default;
    ~TcpSocket() { Close(); }
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Dotted address or host name to an IPv4 address in network order (thread-safe lookup).
    static Resolve ResolveIPv4(const std::string& host, uint32_t& addressOut);

    // Creates the non-blocking socket; false when the system refuses one.
    bool Create();
    bool IsOpen() const { return mFd >= 0; }
    // Starts a connection; true when it completed or is in progress.
    bool StartConnect(uint32_t address, int port);
    // Waits up to timeoutMs for the socket to become readable and/or writable. A pending
    // socket error (a refused connection, say) counts as Error.
    Wait WaitFor(bool readable, bool writable, int timeoutMs);
    // Bytes sent or received; kWouldBlock when the socket is not ready after all, 0 (receiving)
    // when the peer closed, below 0 otherwise on failure.
    static constexpr long kWouldBlock = -2;
    long Send(const char* data, size_t size);
    long Receive(char* buffer, size_t size);
    void Close();

private:
    int mFd = -1;
};

} // namespace plat
