#include "platform/ending/Ending.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <initializer_list>
#include <thread>

namespace plat {
namespace {

// ---------------------------------------------------------------- requests to end

std::atomic<bool> gRequested{false};
std::atomic<bool> gUntaken{false};
// A pipe the signal handler writes a byte to, so that a wait for something else wakes up.
std::atomic<int> gWakeRead{-1}, gWakeWrite{-1};

void OnEndRequest(int)
{
    const int saved = errno;
    gRequested = true;
    gUntaken = true;
    const int fd = gWakeWrite;
    if (fd >= 0) {
        const char byte = 0;
        const ssize_t n = ::write(fd, &byte, 1);
        (void)n; // a full pipe wakes the waiter all the same
    }
    errno = saved;
}

void DrainWakePipe()
{
    char bytes[64];
    while (::read(gWakeRead, bytes, sizeof bytes) > 0) { }
}

// ---------------------------------------------------------------- holds

std::atomic<int> gHolds{0};
std::atomic<bool> gEndSet{false};

} // namespace

void NoteEndRequests()
{
    if (gWakeWrite < 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            gWakeRead = fds[0];
            gWakeWrite = fds[1];
        }
    }
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction now { };
        if (::sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_DFL)
            continue;
        struct sigaction note { };
        note.sa_handler = OnEndRequest;
        sigemptyset(&note.sa_mask);
        note.sa_flags = SA_RESTART;
        ::sigaction(sig, &note, nullptr);
    }
}

bool TakeEndRequest()
{
    return gUntaken.exchange(false);
}

bool EndRequested()
{
    return gRequested;
}

bool WaitForReadingUnlessEndRequested(int fd)
{
    for (;;) {
        if (EndRequested())
            return false;
        pollfd waits[2] = {{fd, POLLIN, 0}, {gWakeRead, POLLIN, 0}};
        const int n = ::poll(waits, gWakeRead >= 0 ? 2 : 1, -1);
        if (n < 0 && errno != EINTR)
            return true; // the caller's read tells what is wrong
        if (n > 0 && waits[0].revents != 0)
            return true;
        if (n > 0 && waits[1].revents != 0)
            DrainWakePipe();
    }
}

ProcessEndHold::ProcessEndHold()
{
    ++gHolds;
}

ProcessEndHold::~ProcessEndHold()
{
    --gHolds;
}

int ProcessEndHolds()
{
    return gHolds;
}

void EndProcessWithin(uint32_t ms, int status)
{
    if (gEndSet.exchange(true))
        return;
    std::thread([ms, status] {
        using Clock = std::chrono::steady_clock;
        Clock::time_point free = Clock::now();
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (ProcessEndHolds() > 0)
                free = Clock::now();
            else if (Clock::now() - free >= std::chrono::milliseconds(ms))
                break;
        }
        static const char kText[] = "The game had saved everything but did not end in time: it ends now.\n";
        ssize_t written = ::write(STDERR_FILENO, kText, sizeof(kText) - 1);
        (void)written;
        ::_exit(status);
    }).detach();
}

void IgnoreFileSizeLimitSignal()
{
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

} // namespace plat
