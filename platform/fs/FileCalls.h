#pragma once
// The calls of the file layer that open, look up, write, flush, rename or remove something all
// pass through here, so that a test can count them and make any one of them fail as a full,
// read-only or failing disk would, or end the process there as a kill would.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace plat {

enum class FileCall { Open, Look, Write, Sync, Rename, Remove, MakeFolder };
const char* FileCallName(FileCall call);

namespace fscall {
int OpenAt(int folder, const char* name, int flags, mode_t mode = 0);
int LookAt(int folder, const char* name, struct stat* st, int flags);
ssize_t Write(int fd, const void* bytes, size_t size);
int Sync(int fd);
int RenameAt(int fromFolder, const char* from, int toFolder, const char* to);
// A rename within the folder that never replaces what stands at to (EEXIST); where the file system
// refuses to promise that, the rename goes on unchecked, so the caller looks at to first.
int RenameNoReplaceAt(int folder, const char* from, const char* to);
int RemoveAt(int folder, const char* name, int flags);
int MakeFolderAt(int folder, const char* name, mode_t mode);
} // namespace fscall

// Tests only. While one lives, the calls above made by the thread that started it (the others'
// go on untouched: a loading thread's are not the save's) are counted and kept in order;
// the planned one, counted from 0, and with FromThenOn every later one, fails with the planned
// error, or the process ends there (SIGKILL). With changesOnly, only the calls that would change
// the disk fail (as on a disk that went read-only: files and folders can still be opened and
// read). One trace at a time.
class FileCallTrace {
public:
    enum class Way { None, Once, FromThenOn, EndProcess };
    struct Call {
        FileCall kind;
        std::string name;
    };

    FileCallTrace() = default;
    FileCallTrace(size_t at, Way way, int error = 0, bool changesOnly = false);
    ~FileCallTrace();
    FileCallTrace(const FileCallTrace&) = delete;
    FileCallTrace& operator=(const FileCallTrace&) = delete;

    // Starts counting (the constructor does not): from here on the calls are this trace's.
    void Start();
    // The calls counted so far.
    std::vector<Call> Calls() const;
    // Whether the planned call was reached.
    bool Struck() const;
    // Runs before each call counted from here on, before it is made (a test puts something in
    // a name's way); the calls it makes itself are neither counted nor refused.
    void BeforeEach(std::function<void(const Call&)> before);

private:
    size_t mAt = 0;
    Way mWay = Way::None;
    int mError = 0;
    bool mChangesOnly = false;
};

} // namespace plat
