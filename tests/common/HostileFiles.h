#pragma once
// What another account or a crafted download can leave in the per-user folder, made by the
// tests themselves: FIFOs, things owned by another user, temporary files of killed writers.
#include <functional>
#include <string>

namespace qvtest {

// The user the tests hand files to (nobody).
constexpr unsigned kOtherUser = 65534;

// A FIFO at the path that no one writes: a blocking open for reading waits for ever.
void MakeFifo(const std::string& path);
// Gives the file, folder or link (not followed) to the user (its group too), with everything in
// it when asked; false when this process may not (only root may), and the test then skips what
// needs it.
enum class Inside { Kept, Given };
bool GiveToAnotherUser(const std::string& path, unsigned user = kOtherUser, Inside inside = Inside::Kept);
// Runs body in a forked child that is killed after seconds: body's result, or -1 when it did
// not end in time (a read that blocks for ever fails the test instead of hanging it).
int RunWithin(unsigned seconds, const std::function<int()>& body);
// The temporary file a writer of target leaves when it is killed before its rename.
void LeaveAbandonedTemporaryFile(const std::string& target);
// One mount made by a test (a small tmpfs, or a bind mount of a folder or file), unmounted when
// it goes. Either call returns why the machine refused the mount (no privilege to mount, say; the
// test then skips), or "" when it was made; any other failure fails the test. Mounts are made in
// a mount namespace of the process's own where it may have one, so that none outlives a test
// that was killed.
class ScopedMount {
public:
    ScopedMount() = default;
    ~ScopedMount();
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;

    std::string Tmpfs(const std::string& at, int kb = 64, unsigned mode = 0755);
    std::string Bind(const std::string& from, const std::string& at);

private:
    std::string Made(int result, const std::string& at);
    std::string mAt;
};
// Every text of a save's bytes (its length in 32 bits, little end first, and its bytes) that
// reads from is made to read to, as a crafted save renames a window, a widget or a handler;
// false when no text reads from.
bool RenameSavedText(std::string& bytes, const std::string& from, const std::string& to);

} // namespace qvtest
