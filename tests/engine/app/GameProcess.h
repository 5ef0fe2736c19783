#pragma once
// The game and the helper programs as child processes: started headless in a scratch folder with
// its per-user folders there, waited for with deadlines, and run as a user of their own when the
// test may (root), for what another local user can do to the player.
#include <string>
#include <sys/types.h>

namespace qvtest {

// What WaitFor and WaitForEnd answer for a process that did not end in time.
constexpr int kKilledAtDeadline = -1000;
constexpr int kStillRunning = -1001;

// Waits up to 40 s (longer than the fault handler's own time limit); the signal that ended the
// process, minus its exit status, or kKilledAtDeadline (the process was then killed). A report takes well
// under a second to write, even on a loaded machine: a handler that hangs ends by its limit
// (SIGALRM), not by the fault's signal.
int WaitFor(pid_t pid);
// Waits up to timeoutMs for the process to end on its own; as WaitFor, but a process still
// running then is left running and the answer is kStillRunning.
int WaitForEnd(pid_t pid, int timeoutMs);
void KillAndWait(pid_t pid);

// In a forked child: works in the folder, headless, in crash-report mode when a report file is
// named, with the child's output gone (the sanitizer's report of a deliberate fault included).
void PrepareChild(const std::string& folder, const std::string& reportFile);
// In a forked child: drops root for the user, its groups included; false when that failed.
bool BecomeUser(uid_t uid);

struct GameOptions {
    std::string reportFile;            // started to show this crash report
    long fileSizeLimit = -1;           // no file it writes may grow past this many bytes
    std::string runtimeFolder;         // $XDG_RUNTIME_DIR; empty: the folder itself
    bool withoutRuntimeFolder = false; // $XDG_RUNTIME_DIR unset
    uid_t user = uid_t(-1);            // run as this user (the folder must be theirs)
    std::string errorFile;             // standard error is kept here
};
// Starts the game itself headless in the folder, with its settings and per-user files kept there
// and the built data folder's entries linked in (the game reaches its main loop only on its data).
pid_t StartGame(const std::string& folder, const GameOptions& options = GameOptions());
// Waits until the game has its fault handler in place and has reached its main loop.
bool GameRuns(pid_t game, const std::string& folder);
// Whether the process runs the named program (not the test's copy before exec) and has a
// handler of its own for the signal.
bool CatchesSignal(pid_t pid, const std::string& program, int signal);
// Whether the process's main thread sleeps for a time, as the loop's pacing does.
bool MainThreadSleeping(pid_t pid);
// The game's per-user folder below the scratch folder (the one holding "saves"), or empty.
std::string GamePerUserFolder(const std::string& folder);
// Whether the process holds a lock (flock) on the folder itself, as the system's lock table
// shows it: read only, so that asking never takes the lock from under the game.
bool LocksFolder(pid_t pid, const std::string& folder);

// A player of their own for one test, a user no one else has (root only): their runtime folder
// fallback in /tmp was made first by another user, so they have none. Ready() false when this
// process may not do that; everything goes with the object.
class PlayerWithoutRuntimeFolder {
public:
    PlayerWithoutRuntimeFolder();
    ~PlayerWithoutRuntimeFolder();
    PlayerWithoutRuntimeFolder(const PlayerWithoutRuntimeFolder&) = delete;
    PlayerWithoutRuntimeFolder& operator=(const PlayerWithoutRuntimeFolder&) = delete;

    bool Ready() const { return mReady; }
    uid_t User() const { return mUser; }
    // The folder another user took, where the player's runtime files would go.
    const std::string& TakenFolder() const { return mTaken; }
    // Gives the folder and everything in it to the player.
    bool Give(const std::string& path) const;

private:
    uid_t mUser;
    std::string mTaken;
    bool mReady = false;
};

} // namespace qvtest
