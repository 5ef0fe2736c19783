#pragma once
// The checks every writer of a file must pass (the one atomic write seen from its callers), and
// a way to run code in a child process with a file-size limit.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvtest {

// Writes (or replaces) the file at target, with contents that differ from round to round;
// true when the writer reports success.
using FileWriteFn = std::function<bool(const std::string& target, int round)>;

// Runs write against target (a file in a folder of its own that the test made) and checks:
//  - under a loose umask the file is made 0600, an existing 0644 file is replaced by a 0600 one,
//    and nothing else is left in the folder;
//  - links planted at the temporary names a guesser would try lead to a file that stays
//    untouched, and stay links;
//  - under a file-size limit (a child process, SIGXFSZ ignored) the writer reports failure,
//    the old file stays byte for byte and no temporary file is left.
void ExpectWritesSafely(const std::string& target, const FileWriteFn& write);

// Runs body in a forked child and gives its exit status (-1 when it did not exit normally).
// With a limit, the child's files cannot grow past limitBytes and writes past it fail (EFBIG)
// instead of killing the child.
int RunInChild(const std::function<int()>& body, int64_t limitBytes = -1);

// The names in a folder, sorted, "." and ".." left out.
std::vector<std::string> FolderNames(const std::string& folder);
// The permission bits of a file or folder (links not followed).
unsigned ModeOf(const std::string& path);
// A link is at path (not followed).
bool IsLink(const std::string& path);
// Folders at and below path become 0755 and files 0644, as an older build or umask 022 left
// them; links are not followed.
void OpenToOthers(const std::string& path);
// The entries at and below path that others may read, write or enter (links not followed).
std::vector<std::string> EntriesOpenToOthers(const std::string& path);

// Sets the process's umask for its own life and restores the old one afterwards.
class ScopedUmask {
public:
    explicit ScopedUmask(unsigned mask);
    ~ScopedUmask();
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    unsigned mOld;
};

} // namespace qvtest
