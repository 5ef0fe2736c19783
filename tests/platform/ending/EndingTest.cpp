#include "platform/ending/Ending.h"

#include "common/ChildProcess.h"
#include "common/TempDir.h"
#include "common/TestFiles.h"
#include "platform/time/Clock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

// SIGTERM, SIGINT and SIGHUP are each noted as a request to end, taken once by the main loop and
// still known afterwards; a signal the process was started to ignore stays ignored (nohup).
TEST(Ending, RequestsToEndAreNotedOnceUnlessIgnored)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const int status = qvtest::RunInChild([sig] {
            ::signal(sig, SIG_IGN);
            plat::NoteEndRequests();
            struct sigaction now { };
            ::sigaction(sig, nullptr, &now);
            if (now.sa_handler != SIG_IGN)
                return 10;
            ::signal(sig, SIG_DFL);
            plat::NoteEndRequests();
            if (plat::EndRequested() || plat::TakeEndRequest())
                return 11;
            ::raise(sig);
            if (!plat::TakeEndRequest())
                return 12;
            if (plat::TakeEndRequest())
                return 13;
            return plat::EndRequested() ? 0 : 14;
        });
        EXPECT_EQ(status, 0) << "signal " << sig
                             << " (10: an ignored signal was taken over, 11: a request before any came, 12: not "
                                "noted, 13: taken twice, 14: forgotten once taken, else the signal ended the process)";
    }
}

// A wait for something to read ends when it comes (on any of its descriptors), when its time is up,
// and when a request to end comes instead: from another thread while it waits, or before the wait
// began.
TEST(Ending, AWaitForReadingEndsAtARequestToEnd)
{
    const int status = qvtest::RunInChild([] {
        plat::NoteEndRequests();
        int fds[2];
        if (::pipe(fds) != 0)
            return 20;
        const int both[] = {-1, fds[0]};
        if (plat::WaitForReadingUnlessEndRequested(both, 2, 10) != plat::kWaitTimedOut)
            return 24;
        if (::write(fds[1], "x", 1) != 1 || plat::WaitForReadingUnlessEndRequested(both, 2) != 1)
            return 21;
        char byte;
        if (::read(fds[0], &byte, 1) != 1)
            return 20;
        std::thread other([] { ::kill(::getpid(), SIGTERM); });
        const int read = plat::WaitForReadingUnlessEndRequested(both, 2);
        other.join();
        if (read != plat::kWaitEndRequested)
            return 22;
        return plat::WaitForReadingUnlessEndRequested(both, 2) == plat::kWaitEndRequested ? 0 : 23;
    });
    EXPECT_EQ(status, 0) << "21: data waiting was not seen, 22: the request did not end the wait, 23: a request "
                            "that came before did not end the next wait, 24: the wait outlasted its time, else the "
                            "process did not end (-1) or a signal ended it";
}

// The bounded end: a process whose last steps wait forever ends with the status it was given, but
// never while something holds it (a file being written, a question open).
TEST(Ending, AnEndWithinABoundWaitsForItsHoldsOnly)
{
    qvtest::TempDir dir;
    const std::string written = dir.File("written");
    const int status = qvtest::RunInChild([&] {
        auto* hold = new plat::ProcessEndHold();
        plat::EndProcessWithin(20, 7);
        // Held well past the bound: the end waits, and comes once the hold has gone.
        plat::SleepMs(300);
        std::ofstream(written) << "done";
        delete hold;
        for (;;)
            plat::SleepMs(1000);
        return 0;
    });
    EXPECT_EQ(status, 7) << "-1: the process did not end within 30 s";
    EXPECT_TRUE(qvtest::Exists(written)) << "the process ended while it was held";
}
