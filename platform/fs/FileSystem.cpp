#include "platform/fs/FileSystem.h"

#include "platform/fs/PathMap.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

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
    case DT_REG:
        return EntryKind::File;
    case DT_DIR:
        return EntryKind::Folder;
    case DT_LNK:
        return EntryKind::Link;
    default:
        return EntryKind::Other;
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

bool GetFileStatus(const std::string& programPath, FileStatus& out, Links links)
{
    struct stat st;
    const std::string real = MapPath(programPath);
    int r = links == Links::Follow ? ::stat(real.c_str(), &st) : ::lstat(real.c_str(), &st);
    if (r != 0)
        return false;
    out.kind = KindOf(st.st_mode);
    out.size = uint64_t(st.st_size);
    out.modifiedSeconds = int64_t(st.st_mtim.tv_sec);
    out.modifiedNanoseconds = int32_t(st.st_mtim.tv_nsec);
    out.accessedSeconds = int64_t(st.st_atime);
    out.fileId = uint64_t(st.st_ino);
    return true;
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
    DIR* dir = ::opendir(real.empty() ? "/" : real.c_str());
    if (!dir)
        return false;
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

bool ReadWholeFile(const std::string& programPath, std::string& bytes, const ReadOptions& options, FileError* error)
{
    FileError dummy;
    FileError& why = error ? *error : dummy;
    bytes.clear();
    int flags = O_RDONLY | O_CLOEXEC | (options.links == Links::DoNotFollow ? O_NOFOLLOW : 0);
    int fd = ::open(MapPath(programPath).c_str(), flags);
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
    why = FileError::None;
    return true;
}

bool RemoveFile(const std::string& programPath)
{
    return ::unlink(MapPath(programPath).c_str()) == 0;
}

bool RenameWithSuffix(const std::string& programPath, const std::string& suffix)
{
    const std::string from = MapPath(programPath);
    return ::rename(from.c_str(), (from + suffix).c_str()) == 0;
}

bool MakeFolder(const std::string& programPath, unsigned mode)
{
    std::string p = MapPath(programPath);
    if (::mkdir(p.c_str(), mode) == 0)
        return true;
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolderTree(const std::string& programPath, unsigned mode)
{
    const std::string p = MapPath(programPath);
    if (p.empty())
        return false;
    int fd = ::open(p[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool made = false;
    size_t pos = 0;
    while (pos < p.size()) {
        size_t next = p.find('/', pos);
        if (next == std::string::npos)
            next = p.size();
        const std::string part = p.substr(pos, next - pos);
        pos = next + 1;
        if (part.empty() || part == ".")
            continue;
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

PrivateFolder MakePrivateFolder(const std::string& programPath)
{
    if (!MakeFolderTree(programPath, 0700))
        return PrivateFolder::Failed;
    // Checked and changed through one open handle: what is checked is what is changed.
    int fd = ::open(MapPath(programPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return PrivateFolder::Failed;
    struct stat st;
    PrivateFolder result = PrivateFolder::Ready;
    if (::fstat(fd, &st) != 0)
        result = PrivateFolder::Failed;
    else if (st.st_uid != ::geteuid())
        result = PrivateFolder::NotOwned;
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        result = ::fchmod(fd, st.st_mode & 07755) == 0 ? PrivateFolder::MadePrivate : PrivateFolder::Failed;
    ::close(fd);
    return result;
}

bool RemoveFolderTree(const std::string& programPath)
{
    std::string real = MapPath(programPath);
    while (real.size() > 1 && real.back() == '/')
        real.pop_back();
    if (real.size() < 2)
        return false;
    int fd = ::open(real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = EmptyFolder(fd);
    if (::rmdir(real.c_str()) != 0)
        ok = false;
    return ok;
}

std::string PrivateRuntimeFolder()
{
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (run && run[0] == '/' && ::stat(run, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
        return run;
    // A private folder of our own; refused when someone else made it first.
    std::string folder = "/tmp/quorvanta-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 0077) == 0)
        return folder;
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
