/*
 * Turns the system's requests to end into flags that the main loop takes, and into a byte on a
 * wake pipe so that a poll in WaitForReadingUnlessEndRequested returns at once. NoteEndRequests
 * must run first, or signals still end the process and waits see no wake pipe. Live ProcessEndHold
 * objects share one counter, which the thread started by EndProcessWithin watches until no hold
 * has lived for the given span.
 */
#include "platform/ending/Ending.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <initializer_list>
#include <thread>
#include <vector>

namespace plat {
namespace {

// ---------------------------------------------------------------- requests to end

std::atomic<bool> gRequested{false};
// Cleared by TakeEndRequest, while gRequested is never cleared, so EndRequested stays true after
// the main loop has taken the request.
std::atomic<bool> gUntaken{false};
// A pipe the signal handler writes a byte to, so that a wait for something else wakes up.
std::atomic<int> gWakeRead{-1}, gWakeWrite{-1};

void OnEndRequest(int)
{
    // The interrupted code may read errno just after a failed call that the write below would
    // overwrite.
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
    // The pipe is non-blocking, so once it is empty, read returns -1 and the loop ends.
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
        // Only a default action is replaced, so a signal ignored under nohup, or one with its own
        // handler, keeps it.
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

int WaitForReadingUnlessEndRequested(const int* fds, int count, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    std::vector<pollfd> waits(size_t(count) + 1);
    for (int i = 0; i < count; ++i)
        waits[size_t(i)] = {fds[i], POLLIN, 0};
    // The wake pipe sits at index count. If pipe2 failed it is -1, which poll passes over.
    waits[size_t(count)] = {gWakeRead, POLLIN, 0};
    for (;;) {
        if (EndRequested())
            return kWaitEndRequested;
        int left = -1;
        if (timeoutMs >= 0) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            // With a 500 ms timeout and 520 ms already gone, ms is -20 and left is 0, so poll
            // returns at once.
            left = int(std::max<decltype(ms)>(0, ms));
        }
        const int n = ::poll(waits.data(), waits.size(), left);
        if (n < 0 && errno != EINTR)
            return count > 0 ? 0 : kWaitTimedOut; // the caller's read tells what is wrong
        for (int i = 0; n > 0 && i < count; ++i)
            if (waits[size_t(i)].revents != 0)
                return i;
        // The byte is drained, then the loop's check of EndRequested returns kWaitEndRequested.
        if (n > 0 && waits[size_t(count)].revents != 0)
            DrainWakePipe();
        else if (n == 0)
            return kWaitTimedOut;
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
    // The exchange lets only the first call start the thread.
    if (gEndSet.exchange(true))
        return;
    std::thread([ms, status] {
        using Clock = std::chrono::steady_clock;
        // free is the last time a hold was seen. With ms 1000 and a hold ending at 3 s, the exit
        // comes near 4 s, give or take 20 ms.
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
