#pragma once
// A part of a test run in a child process of its own: the signal dispositions it sets, the requests
// to end it notes and the rest of its process-wide state stay there.
#include "common/WaitUntil.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {

// Runs body() in a forked child, whose exit status is what it returns. The status the child ended
// with (128 + the signal that ended it), or -1 when it did not end before the deadline (it is
// killed then).
template <typename Body> int RunInChild(Body body, int timeoutMs = kDefaultWaitMs)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    if (pid < 0)
        return -2;
    int status = 0;
    if (!WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace qvtest
