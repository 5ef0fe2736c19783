#pragma once
// What keeps a bounded end of the process (EndProcessWithin, platform/sys/Process.h) waiting: a
// file being written, a question the player is being asked.

namespace plat {

class ProcessEndHold {
public:
    ProcessEndHold();
    ~ProcessEndHold();
    ProcessEndHold(const ProcessEndHold&) = delete;
    ProcessEndHold& operator=(const ProcessEndHold&) = delete;
};

// How many holds live now.
int ProcessEndHolds();

} // namespace plat
