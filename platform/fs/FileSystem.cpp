#include "platform/fs/FileSystem.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileCalls.h"
#include "platform/fs/PathAt.h"
#include "platform/fs/PathMap.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

namespace plat {
namespace {

EntryKind KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISLNK(mode))
        return EntryKind::Link;
    return EntryKind::Other;
}

EntryKind KindOf(unsigned char type)
{
    switch (type) {
    case DT_REG: return EntryKind::File;
    case DT_DIR: return EntryKind::Folder;
    case DT_LNK: return EntryKind::Link;
    default: return EntryKind::Other;
    }
}

bool IsDotOrDotDot(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

void CloseKeepingErrno(int fd)
{
    int saved = errno;
    ::close(fd);
    errno = saved;
}

// Empties the folder open at fd (which this takes over); links are removed, never followed.
bool EmptyFolder(int fd)
{
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    std::vector<std::pair<std::string, bool>> entries;
    while (dirent* e = ::readdir(dir)) {
        if (IsDotOrDotDot(e->d_name))
            continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        entries.emplace_back(e->d_name, S_ISDIR(st.st_mode));
    }
    for (const auto& entry : entries) {
        if (entry.second) {
            int sub = ::openat(::dirfd(dir), entry.first.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || !EmptyFolder(sub))
                ok = false;
            if (::unlinkat(::dirfd(dir), entry.first.c_str(), AT_REMOVEDIR) != 0)
                ok = false;
        } else if (::unlinkat(::dirfd(dir), entry.first.c_str(), 0) != 0) {
            ok = false;
        }
    }
    ::closedir(dir);
    return ok;
}

} // namespace

namespace {

FileStatus StatusOf(const struct stat& st)
{
    FileStatus out;
    out.kind = KindOf(st.st_mode);
    out.size = uint64_t(st.st_size);
    out.modifiedSeconds = int64_t(st.st_mtim.tv_sec);
    out.modifiedNanoseconds = int32_t(st.st_mtim.tv_nsec);
    out.accessedSeconds = int64_t(st.st_atime);
    out.fileId = uint64_t(st.st_ino);
    return out;
}

} // namespace

Presence LookFor(const std::string& programPath, FileStatus* status, Links links, Waiting waiting)
{
    struct stat st;
    const PathAt at(MapPath(programPath));
    const int flags = at.StatFlags(links == Links::Follow ? 0 : AT_SYMLINK_NOFOLLOW);
    // In the per-user folder a file that a save has not put in place yet is read where it waits.
    const std::string name = !at.Ok() || !at.Held() ? std::string(at.Name())
        : waiting == Waiting::Finish                ? NameToRead(at.Folder(), at.Name())
                                                    : NameWaiting(at.Folder(), at.Name());
    if (!at.Ok() || fscall::LookAt(at.Folder(), name.c_str(), &st, flags) != 0)
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? Presence::Absent : Presence::Unknown;
    if (status)
        *status = StatusOf(st);
    return Presence::Present;
}

bool GetFileStatus(const std::string& programPath, FileStatus& out, Links links)
{
    return LookFor(programPath, &out, links) == Presence::Present;
}

bool FileExists(const std::string& programPath)
{
    FileStatus st;
    return GetFileStatus(programPath, st);
}

bool IsFolder(const std::string& programPath)
{
    FileStatus st;
    return GetFileStatus(programPath, st) && st.kind == EntryKind::Folder;
}

bool MatchesPattern(const std::string& pattern, const std::string& name, unsigned flags)
{
    int f = 0;
    if (flags & kMatchIgnoreCase)
        f |= FNM_CASEFOLD;
    if (flags & kMatchHideDotNames)
        f |= FNM_PERIOD;
    return ::fnmatch(pattern.c_str(), name.c_str(), f) == 0;
}

bool ListFolder(const std::string& programPath, std::vector<FolderEntry>& entries, const std::string& pattern,
                unsigned flags)
{
    entries.clear();
    const std::string real = programPath.empty() ? std::string(".") : MapPath(programPath);
    const int fd = PathAt(real.empty() ? "/" : real).OpenAsFolder();
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (dirent* e = ::readdir(dir)) {
        if (IsDotOrDotDot(e->d_name) || !MatchesPattern(pattern, e->d_name, flags))
            continue;
        FolderEntry entry;
        entry.name = e->d_name;
        entry.kind = KindOf(e->d_type);
        struct stat st;
        if (e->d_type == DT_UNKNOWN && ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
            entry.kind = KindOf(st.st_mode);
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return true;
}

namespace {

bool ReadOpenedFile(const std::string& real, std::string& bytes, const ReadOptions& options, FileError& why,
                    FileStatus* status)
{
    bytes.clear();
    // Non-blocking: opening a FIFO would otherwise wait for a writer that may never come.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (options.links == Links::DoNotFollow ? O_NOFOLLOW : 0);
    const PathAt at(real);
    int fd = -1;
    if (at.Ok()) {
        // In the per-user folder a file that a save has not put in place yet is read where it waits.
        const std::string name = at.Held() ? NameToRead(at.Folder(), at.Name()) : at.Name();
        fd = fscall::OpenAt(at.Folder(), name.c_str(), at.OpenFlags(flags));
    }
    if (fd < 0) {
        why = errno == ENOENT ? FileError::Missing : errno == ELOOP ? FileError::NotAFile : FileError::Failed;
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = FileError::NotAFile;
        return false;
    }
    if (options.mustBeOwn && st.st_uid != ::geteuid()) {
        ::close(fd);
        why = FileError::NotOwned;
        return false;
    }
    if (uint64_t(st.st_size) > options.maxBytes) {
        ::close(fd);
        why = FileError::TooLarge;
        return false;
    }
    bytes.reserve(size_t(st.st_size));
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            bytes.clear();
            why = FileError::Failed;
            return false;
        }
        if (n == 0)
            break;
        // The file may grow while it is read.
        if (bytes.size() + size_t(n) > options.maxBytes) {
            ::close(fd);
            bytes.clear();
            why = FileError::TooLarge;
            return false;
        }
        bytes.append(chunk, size_t(n));
    }
    ::close(fd);
    if (status)
        *status = StatusOf(st);
    why = FileError::None;
    return true;
}

} // namespace

bool ReadWholeFile(const std::string& programPath, std::string& bytes, const ReadOptions& options, FileError* error)
{
    FileError dummy;
    return ReadOpenedFile(MapPath(programPath), bytes, options, error ? *error : dummy, nullptr);
}

bool ReadPrivateFile(const std::string& programPath, std::string& bytes, uint64_t maxBytes, FileError* error,
                     FileStatus* status)
{
    ReadOptions options;
    options.maxBytes = maxBytes;
    options.links = Links::DoNotFollow;
    options.mustBeOwn = true;
    FileError dummy;
    return ReadOpenedFile(MapPath(programPath), bytes, options, error ? *error : dummy, status);
}

std::string DescribeFileError(FileError error)
{
    switch (error) {
    case FileError::None: return "no error";
    case FileError::Missing: return "it does not exist";
    case FileError::NotAFile: return "it is not a regular file";
    case FileError::TooLarge: return "it is too large";
    case FileError::NotOwned: return "it belongs to another user";
    default: return "it cannot be read";
    }
}

WriteError WriteError::FromErrno(const std::string& at)
{
    switch (errno) {
    case 0: return {Kind::Unknown};
    case EISDIR: return FolderAt(at);
    case EWOULDBLOCK: return {Kind::Busy};
    default: return Disk(errno);
    }
}

std::FILE* OpenFileForReading(const std::string& programPath)
{
    const int fd = PathAt(MapPath(programPath)).Open(O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f)
        ::close(fd);
    return f;
}

bool RemoveFile(const std::string& programPath)
{
    const PathAt at(MapPath(programPath));
    return at.Ok() && fscall::RemoveAt(at.Folder(), at.Name(), 0) == 0;
}

bool RemoveEmptyFolder(const std::string& programPath)
{
    const PathAt at(MapPath(programPath));
    return at.Ok() && ::unlinkat(at.Folder(), at.Name(), AT_REMOVEDIR) == 0;
}

bool MakeFolder(const std::string& programPath, unsigned mode)
{
    const PathAt at(MapPath(programPath));
    if (!at.Ok())
        return false;
    if (::mkdirat(at.Folder(), at.Name(), mode) == 0)
        return true;
    struct stat st;
    return ::fstatat(at.Folder(), at.Name(), &st, at.StatFlags(0)) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolderTree(const std::string& programPath, unsigned mode)
{
    const std::string p = MapPath(programPath);
    if (p.empty())
        return false;
    PathAt::Options making;
    making.makeFolders = mode;
    const PathAt at(p, making);
    if (at.Held()) {
        if (!at.Ok() || (::mkdirat(at.Folder(), at.Name(), mode) != 0 && errno != EEXIST))
            return false;
        const int fd = at.OpenAsFolder();
        if (fd >= 0)
            ::close(fd);
        return fd >= 0;
    }
    int fd = ::open(p[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool made = false;
    for (const std::string& part : PathAt::Names(p)) {
        const int openFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (made ? O_NOFOLLOW : 0);
        int sub = ::openat(fd, part.c_str(), openFlags);
        if (sub < 0 && errno == ENOENT) {
            if (::mkdirat(fd, part.c_str(), mode) != 0 && errno != EEXIST) {
                ::close(fd);
                return false;
            }
            made = true;
            sub = ::openat(fd, part.c_str(), openFlags | O_NOFOLLOW);
        }
        CloseKeepingErrno(fd);
        if (sub < 0)
            return false;
        fd = sub;
    }
    ::close(fd);
    return true;
}

namespace {

// Folders nested deeper than this below the per-user folder are refused: the game makes a few
// levels at most.
constexpr int kMaxPrivateDepth = 16;
// Entries looked at in the whole tree, at most.
constexpr size_t kMaxPrivateEntries = 200000;

struct PrivateWalk {
    uid_t user;
    std::string problem;
    std::vector<std::string> folders; // every folder checked, for the sweep
    size_t entries = 0;
    bool madePrivate = false;
    // False below a folder reached through the player's link: it may hold anything of theirs
    // (their home, say), and being closed (0700) it hides all of it already.
    bool changeModes = true;
    // The file system of the folder the walk started on, and its mount (0: unknown). Another one
    // mounted below (a bind mount of a folder from elsewhere, say) is not the game's.
    dev_t device = 0;
    uint64_t mount = 0;
};

// The mount the entry name in the folder open at fd is on (name "": the folder itself), never
// through a link; 0 when the system cannot tell. A bind mount from the same file system has the
// device of the folder it is mounted in, but a mount of its own.
uint64_t MountOf(int fd, const char* name)
{
    struct statx sx;
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name[0] ? 0 : AT_EMPTY_PATH);
    if (::statx(fd, name, flags, STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_MNT_ID))
        return 0;
    return sx.stx_mnt_id;
}

// Whether what was seen at name in the folder open at fd is on another file system or mount
// than the walk's own, as `find -xdev` tells: a mount point inside is left alone.
bool OnAnotherMount(int fd, const char* name, const struct stat& seen, const PrivateWalk& walk)
{
    if (seen.st_dev != walk.device)
        return true;
    const uint64_t mount = walk.mount ? MountOf(fd, name) : 0;
    return mount && mount != walk.mount;
}

std::function<void(const std::string&)>& PrivateFileCheckHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

enum class FileChange { Made, LeftAlone, Failed };

// Takes the group's and others' bits from the regular file at name in the folder open at fd (seen:
// its status when the folder was read); never through a link. Whatever took the name meanwhile
// (another file, a link) or nothing there any more is left alone, as an entry made after the
// folder was read is: the walk judges only what it read, and nothing was changed. A file with
// more than one name is left alone too: another name may be outside, where its mode is not ours
// to change (the game's own files have one name each).
FileChange MakeFilePrivate(int fd, const char* name, const struct stat& seen)
{
    if (seen.st_nlink > 1)
        return FileChange::LeftAlone;
    // Opening a regular file has no other effect; O_NONBLOCK and O_NOCTTY keep it so for
    // whatever else took the name.
    const int file = ::openat(fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) {
        if (errno == ENOENT || errno == ELOOP)
            return FileChange::LeftAlone;
        if (errno != EACCES)
            return FileChange::Failed;
        // A file its owner may not read: changed by name, the name still not followed.
        if (::fchmodat(fd, name, seen.st_mode & 0700, AT_SYMLINK_NOFOLLOW) == 0)
            return FileChange::Made;
        return errno == ENOENT ? FileChange::LeftAlone : FileChange::Failed;
    }
    struct stat st;
    FileChange change = FileChange::Failed;
    if (::fstat(file, &st) == 0) {
        if (st.st_ino != seen.st_ino || st.st_dev != seen.st_dev || !(st.st_mode & 0077) || st.st_nlink > 1)
            change = FileChange::LeftAlone; // another file, closed or given another name meanwhile
        else if (::fchmod(file, st.st_mode & 0700) == 0)
            change = FileChange::Made;
    }
    ::close(file);
    return change;
}

// Checks the folder open at fd (path names it) and everything below it.
PrivateFolder CheckPrivateFolder(int fd, const std::string& path, int depth, PrivateWalk& walk)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        walk.problem = path;
        return PrivateFolder::Failed;
    }
    if (st.st_uid != walk.user) {
        walk.problem = path;
        return PrivateFolder::NotOwned;
    }
    if (depth == 0) {
        walk.device = st.st_dev;
        walk.mount = MountOf(fd, "");
    } else if (OnAnotherMount(fd, "", st, walk)) {
        return PrivateFolder::Ready; // a mount point: neither it nor anything below is the game's
    }
    // What the player allows themselves stays: a folder they made read-only is not made writable.
    if ((st.st_mode & 0077) && walk.changeModes) {
        if (::fchmod(fd, st.st_mode & 0700) != 0) {
            walk.problem = path;
            return PrivateFolder::Failed;
        }
        walk.madePrivate = true;
    }
    walk.folders.push_back(path);
    DIR* dir = ::fdopendir(::dup(fd));
    if (!dir) {
        walk.problem = path;
        return PrivateFolder::Failed;
    }
    std::vector<std::string> below;
    PrivateFolder result = PrivateFolder::Ready;
    while (dirent* e = ::readdir(dir)) {
        if (IsDotOrDotDot(e->d_name))
            continue;
        if (++walk.entries > kMaxPrivateEntries) {
            walk.problem = path;
            result = PrivateFolder::Failed;
            break;
        }
        struct stat entry;
        if (::fstatat(fd, e->d_name, &entry, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        // Whatever another user put here (a file, a link, a folder) was planted.
        if (entry.st_uid != walk.user) {
            walk.problem = path + "/" + e->d_name;
            result = PrivateFolder::NotOwned;
            break;
        }
        // Nothing below is reached through a link: one of the user's own that leads to a folder
        // would take the files there, unchecked.
        struct stat target;
        if (S_ISLNK(entry.st_mode) && ::fstatat(fd, e->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode)) {
            walk.problem = path + "/" + e->d_name;
            result = PrivateFolder::Linked;
            break;
        }
        if (S_ISDIR(entry.st_mode))
            below.push_back(e->d_name);
        if (S_ISREG(entry.st_mode) && (entry.st_mode & 0077) && walk.changeModes &&
            !OnAnotherMount(fd, e->d_name, entry, walk)) {
            if (PrivateFileCheckHook())
                PrivateFileCheckHook()(path + "/" + e->d_name);
            const FileChange change = MakeFilePrivate(fd, e->d_name, entry);
            if (change == FileChange::Failed) {
                walk.problem = path + "/" + e->d_name;
                result = PrivateFolder::Failed;
                break;
            }
            if (change == FileChange::Made)
                walk.madePrivate = true;
        }
    }
    ::closedir(dir);
    for (size_t i = 0; result == PrivateFolder::Ready && i < below.size(); ++i) {
        const std::string subPath = path + "/" + below[i];
        if (depth >= kMaxPrivateDepth) {
            walk.problem = subPath;
            return PrivateFolder::Failed;
        }
        int sub = ::openat(fd, below[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) {
            if (errno == ENOENT)
                continue;
            walk.problem = subPath;
            return PrivateFolder::Failed;
        }
        result = CheckPrivateFolder(sub, subPath, depth + 1, walk);
        ::close(sub);
    }
    return result;
}

struct CheckedFolder {
    PrivateFolder result = PrivateFolder::Failed;
    std::string real; // the folder's mapped path
    int fd = -1;      // the folder checked, open while the result allows its use
    std::vector<std::string> folders;
};

// Whether the folder open at fd (O_PATH will do) belongs to user and is closed to everyone else:
// Ready, or NotOwned, OpenToOthers, or Failed when it is no folder or its status cannot be read.
PrivateFolder CheckClosedFolder(int fd, uid_t user)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))
        return PrivateFolder::Failed;
    if (st.st_uid != user)
        return PrivateFolder::NotOwned;
    return (st.st_mode & 0077) ? PrivateFolder::OpenToOthers : PrivateFolder::Ready;
}

// The link's target as it stands (one read of the link open at fd); empty when it cannot be read.
std::string LinkTarget(int fd)
{
    std::vector<char> buf(PATH_MAX);
    const ssize_t n = ::readlinkat(fd, "", buf.data(), buf.size());
    return n > 0 && size_t(n) < buf.size() ? std::string(buf.data(), size_t(n)) : std::string();
}

// Opens the folder real names for the check; its parents may be reached through links. A link
// at the name itself (made by a dotfile manager, say) is taken only when it is the player's own
// and leads straight to a folder of the player's own that no one else may enter: it is resolved
// here once, and the folder it led to is the one checked and held. A folder it leads to that
// others may enter is refused rather than changed: a link may lead anywhere, to the home folder
// too. For the same reason nothing below the folder it leads to is changed either: that folder
// being closed hides it all. -1 when nothing may be used, with the reason in result and
// walk.problem.
int OpenTopFolder(const std::string& real, PrivateWalk& walk, PrivateFolder& result)
{
    walk.problem = real;
    const int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const size_t slash = real.rfind('/');
    const std::string name = slash == std::string::npos ? real : real.substr(slash + 1);
    if (name.empty())
        return ::open(real.c_str(), folderFlags);
    const std::string above = slash == std::string::npos ? "." : slash == 0 ? "/" : real.substr(0, slash);
    const int parent = ::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return -1;
    int fd = ::openat(parent, name.c_str(), folderFlags);
    if (fd >= 0 || (errno != ENOTDIR && errno != ELOOP)) {
        ::close(parent);
        return fd;
    }
    // Something else is at the name: the link itself is opened, so that its owner and its
    // target are of one and the same link.
    const int link = ::openat(parent, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (link >= 0 && ::fstat(link, &st) == 0) {
        std::string target = S_ISLNK(st.st_mode) ? LinkTarget(link) : std::string();
        while (target.size() > 1 && target.back() == '/')
            target.pop_back(); // a trailing slash would follow a link there
        if (st.st_uid != walk.user) {
            result = S_ISLNK(st.st_mode) ? PrivateFolder::LinkNotOwned : PrivateFolder::NotOwned;
        } else if (!target.empty()) {
            // The target's own last name is not followed: one link is resolved, not a chain.
            fd = ::openat(parent, target.c_str(), folderFlags);
            if (fd < 0) {
                if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
                    result = PrivateFolder::LinkLeadsNowhere;
            } else if (const PrivateFolder closed = CheckClosedFolder(fd, walk.user); closed != PrivateFolder::Ready) {
                if (closed != PrivateFolder::Failed) {
                    walk.problem = real + " (a link to " + target + ")";
                    result = closed;
                }
                ::close(fd);
                fd = -1;
            } else {
                walk.changeModes = false;
            }
        }
    }
    if (link >= 0)
        ::close(link);
    ::close(parent);
    return fd;
}

// The first name along the path (the folders above it, reached as the system has them, then the
// name itself, never through a link) where something stands that is no folder and no link;
// empty when there is none.
std::string NotAFolderOnPath(const std::string& real)
{
    for (size_t end = real.find('/', 1);; end = real.find('/', end + 1)) {
        const std::string name = real.substr(0, end);
        struct stat st;
        const bool last = end == std::string::npos;
        if ((last ? ::lstat(name.c_str(), &st) : ::stat(name.c_str(), &st)) != 0)
            return std::string();
        if (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))
            return name;
        if (last)
            return std::string();
    }
}

CheckedFolder CheckPrivateFolderTree(const std::string& programPath, std::string* problem)
{
    CheckedFolder checked;
    std::string& real = checked.real;
    real = MapPath(programPath);
    while (real.size() > 1 && real.back() == '/')
        real.pop_back(); // a trailing slash would make the open follow a link
    PrivateWalk walk;
    walk.user = ::geteuid();
    PrivateFolder& result = checked.result;
    // What cannot be made is found missing or refused below.
    MakeFolderTree(programPath, 0700);
    // Checked and changed through open handles: what is checked is what is changed.
    checked.fd = OpenTopFolder(real, walk, result);
    if (checked.fd >= 0) {
        result = CheckPrivateFolder(checked.fd, real, 0, walk);
    } else if (result == PrivateFolder::Failed) {
        if (std::string standing = NotAFolderOnPath(real); !standing.empty()) {
            result = PrivateFolder::NotAFolder;
            walk.problem = std::move(standing);
        }
    }
    if (result == PrivateFolder::Ready && walk.madePrivate)
        result = PrivateFolder::MadePrivate;
    if (!IsUsable(result) && checked.fd >= 0) {
        ::close(checked.fd);
        checked.fd = -1;
    }
    checked.folders = std::move(walk.folders);
    if (problem)
        *problem = IsUsable(result) ? std::string() : walk.problem;
    return checked;
}

// Folders where a save's renames are left unfinished (the disk or a folder refused them) go to
// unfinished.
void SweepAbandonedTemporaryFiles(const CheckedFolder& checked, std::vector<UnfinishedSave>* unfinished = nullptr)
{
    for (const std::string& folder : checked.folders) {
        bool left = false;
        std::string inTheWay;
        RemoveAbandonedTemporaryFiles(folder, &left, &inTheWay);
        if (left && unfinished)
            unfinished->push_back({folder, inTheWay.empty() ? inTheWay : folder + "/" + inTheWay});
    }
}

} // namespace

PrivateFolder MakePrivateFolder(const std::string& programPath, std::string* problem)
{
    CheckedFolder checked = CheckPrivateFolderTree(programPath, problem);
    if (checked.fd >= 0) {
        SweepAbandonedTemporaryFiles(checked);
        ::close(checked.fd);
    }
    return checked.result;
}

PrivateFolder HoldPrivateFolder(const std::string& programPath, std::string* problem,
                                std::vector<UnfinishedSave>* unfinished)
{
    CheckedFolder checked = CheckPrivateFolderTree(programPath, problem);
    if (checked.fd >= 0) {
        PathAt::Hold(checked.real, checked.fd);
        // Swept from the folder now held, as everything from here on.
        SweepAbandonedTemporaryFiles(checked, unfinished);
    }
    return checked.result;
}

void ReleasePrivateFolder(const std::string& programPath)
{
    PathAt::Release(MapPath(programPath));
}

void SetPrivateFileCheckHook(std::function<void(const std::string& path)> hook)
{
    PrivateFileCheckHook() = std::move(hook);
}

bool SetFileAside(const std::string& programPath, const std::string& suffix, int maxCopies, std::string* aside)
{
    const PathAt at(MapPath(programPath));
    if (!at.Ok())
        return false;
    const int folder = at.Folder();
    const char* from = at.Name();
    for (int copy = 1; copy <= maxCopies; ++copy) {
        const std::string extra = suffix + (copy > 1 ? "." + std::to_string(copy) : std::string());
        const std::string to = from + extra;
        if (copy < maxCopies) {
            // Never over an earlier copy, not even one that appears meanwhile.
            if (::renameat2(folder, from, folder, to.c_str(), RENAME_NOREPLACE) != 0) {
                if (errno == EEXIST)
                    continue;
                if (errno != EINVAL)
                    return false;
                // A file system that cannot refuse to replace: look first.
                struct stat st;
                if (::fstatat(folder, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                    continue;
                if (::renameat(folder, from, folder, to.c_str()) != 0)
                    return false;
            }
        } else if (::renameat(folder, from, folder, to.c_str()) != 0) {
            return false;
        }
        if (aside)
            *aside = programPath + extra;
        return true;
    }
    return false;
}

bool RemoveFolderTree(const std::string& programPath)
{
    std::string real = MapPath(programPath);
    while (real.size() > 1 && real.back() == '/')
        real.pop_back();
    if (real.size() < 2)
        return false;
    const PathAt at(real);
    const int fd = at.Open(O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = EmptyFolder(fd);
    if (::unlinkat(at.Folder(), at.Name(), AT_REMOVEDIR) != 0)
        ok = false;
    return ok;
}

namespace {

// A folder of this user's that no one else may enter at all (not a link to one).
bool IsClosedFolderOfOwn(const std::string& path)
{
    // O_PATH: the folder's own permissions do not matter, only who may enter it.
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool closed = CheckClosedFolder(fd, ::getuid()) == PrivateFolder::Ready;
    ::close(fd);
    return closed;
}

} // namespace

std::string PrivateRuntimeFolder()
{
    // Open to others (a shared sticky folder, say), anyone could put our lock file there and
    // hold it.
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (run && run[0] == '/' && IsClosedFolderOfOwn(run))
        return run;
    // A private folder of our own; refused when someone else made it first.
    std::string folder = "/tmp/quorvanta-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    return IsClosedFolderOfOwn(folder) ? folder : std::string();
}

std::string MakeFreshPrivateFolder(const std::string& prefix)
{
    const char* tmp = std::getenv("TMPDIR");
    for (std::string base : {std::string(tmp && tmp[0] == '/' ? tmp : ""), std::string("/tmp")}) {
        if (base.empty())
            continue;
        std::string name = base + "/" + prefix + "XXXXXX";
        if (::mkdtemp(&name[0]))
            return name;
    }
    return std::string();
}

std::string CurrentFolder()
{
    std::vector<char> buf(256);
    for (;;) {
        if (::getcwd(buf.data(), buf.size()))
            return std::string(buf.data());
        if (errno != ERANGE || buf.size() > (1u << 20))
            return std::string();
        buf.resize(buf.size() * 2);
    }
}

bool ChangeFolder(const std::string& programPath)
{
    return ::chdir(MapPath(programPath).c_str()) == 0;
}

} // namespace plat
