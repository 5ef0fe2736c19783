/*
 * The SIGHUP handler only sets a flag, which TakeHangUp reads and clears; NoteHangUps installs the
 * handler only while SIGHUP keeps its default action.
 */
#include "platform/window/HangUps.h"

#include <signal.h>

namespace plat {
namespace {

volatile sig_atomic_t gHangUp = 0;

void OnHangUp(int)
{
    gHangUp = 1;
}

} // namespace

void NoteHangUps()
{
    struct sigaction now { };
    if (::sigaction(SIGHUP, nullptr, &now) != 0 || now.sa_handler != SIG_DFL)
        return;
    struct sigaction note { };
    note.sa_handler = OnHangUp;
    sigemptyset(&note.sa_mask);
    // SA_RESTART keeps interrupted system calls from failing with EINTR.
    note.sa_flags = SA_RESTART;
    ::sigaction(SIGHUP, &note, nullptr);
}

bool TakeHangUp()
{
    if (!gHangUp)
        return false;
    gHangUp = 0;
    return true;
}

} // namespace plat
