/*
 * Wraps the POSIX file calls used by platform code so that a trace can record them and make a
 * chosen one fail. Each fscall wrapper first asks Allowed, which returns true at once while no
 * trace runs. Otherwise Count records the call in the shared TraceState under its mutex and
 * decides whether this is the planned call; if so it sets errno and returns false, or kills the
 * process. Only calls from the thread that started the trace are counted, and only one
 * FileCallTrace owns the state at a time: Start takes it and the destructor gives it back.
 */
#include "platform/fs/FileCalls.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

namespace plat {
namespace {

struct TraceState {
    std::mutex lock;
    FileCallTrace* owner = nullptr;
    std::thread::id thread; // the calls of the thread that started the trace are its own
    size_t at = 0;
    FileCallTrace::Way way = FileCallTrace::Way::None;
    int error = 0;
    bool changesOnly = false;
    bool struck = false;
    std::vector<FileCallTrace::Call> calls;
    std::function<void(const FileCallTrace::Call&)> before;
    std::map<int, std::string> opened; // descriptor -> name, for the calls on descriptors
};

TraceState& State()
{
    static TraceState state;
    return state;
}

std::atomic<bool> gTracing{false};
thread_local bool tInBefore = false;

std::string DescriptorName(TraceState& s, int fd)
{
    const auto it = s.opened.find(fd);
    return it != s.opened.end() ? it->second : "descriptor " + std::to_string(fd);
}

// Counts the call; false (errno set) when it is to fail. change: the call would change the disk.
bool Count(FileCall kind, std::string name, bool change)
{
    TraceState& s = State();
    // Calls made from inside the before callback are neither recorded nor failed, so the callback
    // cannot recurse into itself.
    if (tInBefore)
        return true;
    // The callback is copied under the lock and run without it, so it may make file calls or call
    // BeforeEach on the non-recursive mutex without deadlocking.
    std::function<void(const FileCallTrace::Call&)> before;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.owner && std::this_thread::get_id() == s.thread)
            before = s.before;
    }
    if (before) {
        tInBefore = true;
        before({kind, name});
        tInBefore = false;
    }
    std::lock_guard<std::mutex> guard(s.lock);
    // Checked again after the callback, since the trace may have ended while it ran.
    if (!s.owner || std::this_thread::get_id() != s.thread)
        return true;
    const size_t index = s.calls.size();
    s.calls.push_back({kind, std::move(name)});
    using Way = FileCallTrace::Way;
    // Index counts every recorded call. With at 3 and FromThenOn, calls 0 to 2 pass and 3 onward
    // fail; other ways fail only call 3. With changesOnly, a look at index 3 passes, and nothing
    // later is struck.
    const bool planned = s.way != Way::None && (index == s.at || (s.way == Way::FromThenOn && index > s.at)) &&
        (change || !s.changesOnly);
    if (!planned)
        return true;
    s.struck = true;
    // Ends the process at this very call, with no cleanup, to model a killed writer.
    if (s.way == Way::EndProcess)
        ::kill(::getpid(), SIGKILL);
    errno = s.error;
    return false;
}

bool Allowed(FileCall kind, int fd)
{
    if (!gTracing.load(std::memory_order_relaxed))
        return true;
    std::string name;
    {
        std::lock_guard<std::mutex> guard(State().lock);
        // The lock is released before Count, which takes it again.
        name = DescriptorName(State(), fd);
    }
    return Count(kind, std::move(name), true);
}

bool Allowed(FileCall kind, const char* name, bool change = true)
{
    return !gTracing.load(std::memory_order_relaxed) || Count(kind, std::string(name ? name : ""), change);
}

void NoteOpened(int fd, const char* name)
{
    // Failed opens are not recorded; a later open that reuses a descriptor number overwrites its
    // name.
    if (fd < 0 || !gTracing.load(std::memory_order_relaxed))
        return;
    std::lock_guard<std::mutex> guard(State().lock);
    if (State().owner && std::this_thread::get_id() == State().thread)
        State().opened[fd] = name;
}

} // namespace

const char* FileCallName(FileCall call)
{
    switch (call) {
    case FileCall::Open: return "open";
    case FileCall::Look: return "look";
    case FileCall::Write: return "write";
    case FileCall::Sync: return "sync";
    case FileCall::Rename: return "rename";
    case FileCall::Remove: return "remove";
    case FileCall::MakeFolder: return "make folder";
    }
    return "?";
}

namespace fscall {

int OpenAt(int folder, const char* name, int flags, mode_t mode)
{
    // An open counts as a change when it creates, writes or truncates; a read-only open counts
    // like a look.
    if (!Allowed(FileCall::Open, name, (flags & (O_CREAT | O_WRONLY | O_RDWR | O_TRUNC)) != 0))
        return -1;
    const int fd = ::openat(folder, name, flags, mode);
    NoteOpened(fd, name);
    return fd;
}

int LookAt(int folder, const char* name, struct stat* st, int flags)
{
    return Allowed(FileCall::Look, name, false) ? ::fstatat(folder, name, st, flags) : -1;
}

ssize_t Write(int fd, const void* bytes, size_t size)
{
    return Allowed(FileCall::Write, fd) ? ::write(fd, bytes, size) : -1;
}

int Sync(int fd)
{
    return Allowed(FileCall::Sync, fd) ? ::fsync(fd) : -1;
}

int RenameAt(int fromFolder, const char* from, int toFolder, const char* to)
{
    // A rename is recorded under its target name.
    return Allowed(FileCall::Rename, to) ? ::renameat(fromFolder, from, toFolder, to) : -1;
}

int RenameNoReplaceAt(int folder, const char* from, const char* to)
{
    if (!Allowed(FileCall::Rename, to))
        return -1;
    const int done = ::renameat2(folder, from, folder, to, RENAME_NOREPLACE);
    // Only EINVAL or ENOSYS lead to the plain renameat below; any other error is returned as it
    // is. Both attempts count as one call.
    if (done == 0 || (errno != EINVAL && errno != ENOSYS))
        return done;
    return ::renameat(folder, from, folder, to);
}

int RemoveAt(int folder, const char* name, int flags)
{
    return Allowed(FileCall::Remove, name) ? ::unlinkat(folder, name, flags) : -1;
}

int MakeFolderAt(int folder, const char* name, mode_t mode)
{
    return Allowed(FileCall::MakeFolder, name) ? ::mkdirat(folder, name, mode) : -1;
}

} // namespace fscall

FileCallTrace::FileCallTrace(size_t at, Way way, int error, bool changesOnly)
    : mAt(at), mWay(way), mError(error), mChangesOnly(changesOnly)
{
}

void FileCallTrace::Start()
{
    TraceState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.owner && s.owner != this)
        return; // one trace at a time: the first keeps counting
    // Starting again by the same owner rebinds to the calling thread and clears the calls and the
    // struck mark.
    s.owner = this;
    s.thread = std::this_thread::get_id();
    s.at = mAt;
    s.way = mWay;
    s.error = mError;
    s.changesOnly = mChangesOnly;
    s.struck = false;
    s.calls.clear();
    s.opened.clear();
    s.before = nullptr;
    gTracing.store(true);
}

FileCallTrace::~FileCallTrace()
{
    TraceState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // A trace refused at Start leaves the owner's state untouched here.
    if (s.owner != this)
        return;
    gTracing.store(false);
    s.owner = nullptr;
    s.way = Way::None;
    s.calls.clear();
    s.opened.clear();
    s.before = nullptr;
}

void FileCallTrace::BeforeEach(std::function<void(const Call&)> before)
{
    TraceState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.owner == this)
        s.before = std::move(before);
}

std::vector<FileCallTrace::Call> FileCallTrace::Calls() const
{
    TraceState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // A trace that does not own the state sees no calls.
    return s.owner == this ? s.calls : std::vector<Call>();
}

bool FileCallTrace::Struck() const
{
    TraceState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.owner == this && s.struck;
}

} // namespace plat
