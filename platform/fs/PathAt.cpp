#include "platform/fs/PathAt.h"

#include "platform/fs/FileCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

namespace plat {

struct HeldFolder {
    explicit HeldFolder(int descriptor) : fd(descriptor) { }
    ~HeldFolder() { ::close(fd); }
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    const int fd;
};

namespace {

struct HeldEntry {
    std::string path; // normalized
    std::shared_ptr<const HeldFolder> folder;
    int holds;
};

using HeldList = std::vector<HeldEntry>;

// The held folders are a list never changed in place: a change makes a new one and swaps the
// pointer in one store, under a recursive lock that readers take too. A crash handler that
// interrupts its own thread anywhere in here, and then writes its report, finds a whole list
// and no lock it would wait for in vain.
std::recursive_mutex& HeldMutex()
{
    static std::recursive_mutex m;
    return m;
}

std::atomic<const HeldList*>& CurrentHeld()
{
    static std::atomic<const HeldList*> current{nullptr}; // null: nothing held
    return current;
}

template <class Change> void ChangeHeld(const Change& change)
{
    std::lock_guard<std::recursive_mutex> lock(HeldMutex());
    const HeldList* old = CurrentHeld().load();
    std::unique_ptr<HeldList> next(old ? new HeldList(*old) : new HeldList());
    change(*next);
    CurrentHeld().store(next->empty() ? nullptr : next.release());
    delete old;
}

// The path without empty and "." components, so that "a//b/./c/" and "a/b/c" compare equal.
std::string Normalized(const std::string& path)
{
    std::string out = !path.empty() && path[0] == '/' ? "/" : "";
    for (const std::string& name : PathAt::Names(path)) {
        if (!out.empty() && out.back() != '/')
            out += '/';
        out += name;
    }
    return out;
}

// Moves pos to the next name of path that is not empty or "."; false at the end.
bool NextName(const std::string& path, size_t& pos, size_t& length)
{
    for (;;) {
        while (pos < path.size() && path[pos] == '/')
            ++pos;
        if (pos >= path.size())
            return false;
        const size_t end = std::min(path.find('/', pos), path.size());
        length = end - pos;
        if (length != 1 || path[pos] != '.')
            return true;
        pos = end;
    }
}

// Where the rest of path below base (a normalized folder path) begins; npos when path is not
// base or below it. Nothing is allocated: every file call asks this.
size_t BelowBase(const std::string& path, const std::string& base)
{
    if ((!path.empty() && path[0] == '/') != (!base.empty() && base[0] == '/'))
        return std::string::npos;
    size_t p = 0, b = 0, pathLength = 0, baseLength = 0;
    while (NextName(base, b, baseLength)) {
        if (!NextName(path, p, pathLength) || pathLength != baseLength ||
            path.compare(p, pathLength, base, b, baseLength) != 0)
            return std::string::npos;
        p += pathLength;
        b += baseLength;
    }
    return p;
}

// The held folder path lies in (the innermost one) and the rest of the path below it.
std::shared_ptr<const HeldFolder> FindHeld(const std::string& path, std::string& rest)
{
    if (!CurrentHeld().load())
        return nullptr; // the usual case outside the game: no lock taken
    std::lock_guard<std::recursive_mutex> lock(HeldMutex());
    const HeldList* held = CurrentHeld().load();
    if (!held)
        return nullptr;
    const HeldEntry* best = nullptr;
    size_t restStart = 0;
    for (const HeldEntry& entry : *held) {
        const size_t start = BelowBase(path, entry.path);
        if (start != std::string::npos && (!best || entry.path.size() > best->path.size())) {
            best = &entry;
            restStart = start;
        }
    }
    if (!best)
        return nullptr;
    rest = path.substr(restStart);
    return best->folder;
}

bool IsOwnFolderClosedToWriters(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void CloseKeepingErrno(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

} // namespace

PathAt::PathAt(const std::string& realPath, const Options& options) : mFolder(AT_FDCWD)
{
    std::string rest;
    mHeld = FindHeld(realPath, rest);
    if (mHeld) {
        Walk(rest, options);
        return;
    }
    if (!options.openFolder) {
        mName = realPath;
        return;
    }
    const size_t slash = realPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : realPath.substr(0, slash + 1);
    mName = slash == std::string::npos ? realPath : realPath.substr(slash + 1);
    mFolder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    mOwnFolder = mFolder >= 0;
    mOk = mOwnFolder;
}

PathAt::~PathAt()
{
    if (mOwnFolder)
        CloseKeepingErrno(mFolder);
}

bool PathAt::Fail()
{
    if (mOwnFolder)
        CloseKeepingErrno(mFolder);
    mOwnFolder = false;
    mFolder = -1;
    mOk = false;
    return false;
}

bool PathAt::Walk(const std::string& rest, const Options& options)
{
    mFolder = mHeld->fd;
    const std::vector<std::string> parts = Names(rest);
    if (parts.empty()) {
        mName = ".";
        return true;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        // Nothing climbs out of the held folder.
        if (parts[i] == "..") {
            errno = EACCES;
            return Fail();
        }
    }
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const char* part = parts[i].c_str();
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int sub = fscall::OpenAt(mFolder, part, flags);
        if (sub < 0 && errno == ENOENT && options.makeFolders != 0) {
            if (fscall::MakeFolderAt(mFolder, part, options.makeFolders) != 0 && errno != EEXIST)
                return Fail();
            sub = fscall::OpenAt(mFolder, part, flags);
        }
        if (sub < 0)
            return Fail();
        if (!IsOwnFolderClosedToWriters(sub)) {
            ::close(sub);
            errno = EACCES;
            return Fail();
        }
        if (mOwnFolder)
            ::close(mFolder);
        mFolder = sub;
        mOwnFolder = true;
    }
    mName = parts.back();
    return true;
}

int PathAt::OpenFlags(int flags) const
{
    return Held() ? flags | O_NOFOLLOW : flags;
}

int PathAt::StatFlags(int flags) const
{
    return Held() ? flags | AT_SYMLINK_NOFOLLOW : flags;
}

int PathAt::Open(int flags) const
{
    return mOk ? fscall::OpenAt(mFolder, mName.c_str(), OpenFlags(flags)) : -1;
}

int PathAt::OpenAsFolder() const
{
    const int fd = Open(O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && Held() && !IsOwnFolderClosedToWriters(fd)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

int PathAt::ReleaseFolder()
{
    if (!mOk || mFolder == AT_FDCWD)
        return -1;
    if (!mOwnFolder)
        return ::fcntl(mFolder, F_DUPFD_CLOEXEC, 0);
    mOwnFolder = false;
    return mFolder;
}

std::vector<std::string> PathAt::Names(const std::string& path)
{
    std::vector<std::string> names;
    size_t pos = 0;
    while (pos < path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        std::string name = path.substr(pos, next - pos);
        pos = next + 1;
        if (!name.empty() && name != ".")
            names.push_back(std::move(name));
    }
    return names;
}

void PathAt::Hold(const std::string& realPath, int fd)
{
    const std::string path = Normalized(realPath);
    auto folder = std::make_shared<const HeldFolder>(fd);
    ChangeHeld([&](HeldList& held) {
        for (HeldEntry& entry : held) {
            if (entry.path == path) {
                entry.folder = folder;
                ++entry.holds;
                return;
            }
        }
        held.push_back(HeldEntry{path, folder, 1});
    });
}

void PathAt::Release(const std::string& realPath)
{
    const std::string path = Normalized(realPath);
    ChangeHeld([&](HeldList& held) {
        for (auto it = held.begin(); it != held.end(); ++it) {
            if (it->path == path) {
                if (--it->holds == 0)
                    held.erase(it);
                return;
            }
        }
    });
}

} // namespace plat
