#pragma once
// How the process ends. The requests to end that the system sends (SIGTERM, SIGINT, SIGHUP) are
// noted for the main loop, which closes the program as from its window's close button, and for a
// question open then, which nobody is left to answer. Once everything is saved, the last steps may
// take a bounded time only, unless something holds the end (a file being written, a question the
// player is being asked). A write past the file-size limit fails instead of ending the process.
#include <cstdint>

namespace plat {

// ---------------------------------------------------------------- requests to end

// From now on SIGTERM, SIGINT and SIGHUP (the terminal or the remote login that started the
// process went away) are noted as requests to end instead of ending the process; a signal the
// process was started to ignore stays ignored (as under nohup). Until then they end it.
void NoteEndRequests();
// Whether a request came since the last call: the main loop's, which acts on each.
bool TakeEndRequest();
// Whether any request came, taken or not: a question asked from then on has nobody to answer it.
bool EndRequested();
// Waits until one of the `count` descriptors has something to read (or its end), a request to end
// comes, or `timeoutMs` pass (negative: no bound): the index of a descriptor that is ready,
// kWaitTimedOut, or kWaitEndRequested (a request that came before the call too, at once). A negative
// descriptor is passed over.
constexpr int kWaitTimedOut = -1, kWaitEndRequested = -2;
int WaitForReadingUnlessEndRequested(const int* fds, int count, int timeoutMs = -1);

// ---------------------------------------------------------------- holds and the bounded end

// What keeps a bounded end waiting while it lives.
class ProcessEndHold {
public:
    ProcessEndHold();
    ~ProcessEndHold();
    ProcessEndHold(const ProcessEndHold&) = delete;
    ProcessEndHold& operator=(const ProcessEndHold&) = delete;
};

// How many holds live now.
int ProcessEndHolds();

// For the last steps of ending, once everything is saved: they may not keep the process from
// ending. From now on the process ends with `status` once `ms` have passed with no hold in place,
// whatever its threads wait for; a line on standard error tells so. Called again, it does nothing.
void EndProcessWithin(uint32_t ms, int status);

// ---------------------------------------------------------------- the file-size limit

// A write past the file-size limit (RLIMIT_FSIZE) then fails with an error instead of ending the
// process with SIGXFSZ.
void IgnoreFileSizeLimitSignal();

} // namespace plat
