#pragma once
// Hang-ups (SIGHUP: the terminal or the remote login that started the process went away), taken
// as a request to end, as SDL takes SIGTERM and SIGINT.

namespace plat {

// From now on a hang-up is noted, to be taken with TakeHangUp, instead of ending the process,
// unless the process was started to ignore hang-ups. Until then a hang-up ends the process.
void NoteHangUps();
// Whether a hang-up came since the last call.
bool TakeHangUp();

} // namespace plat
