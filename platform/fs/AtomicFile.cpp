#include "platform/fs/AtomicFile.h"

#include "platform/fs/PathAt.h"
#include "platform/fs/PathMap.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <random>
#include <vector>

namespace plat {
namespace {

constexpr int kNameAttempts = 16;
constexpr size_t kRandomLength = 12;
const char kTempEnd[] = ".tmp";

// Twelve characters a guesser cannot predict.
std::string RandomPart()
{
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char raw[kRandomLength];
    if (::getrandom(raw, sizeof raw, 0) != ssize_t(sizeof raw)) {
        std::random_device device;
        for (unsigned char& b : raw)
            b = static_cast<unsigned char>(device());
    }
    std::string s;
    for (unsigned char b : raw)
        s += kAlphabet[b % (sizeof kAlphabet - 1)];
    return s;
}

// The temporary name of a target: hidden, and ending in ".tmp", so no listing of the folder's
// own files takes it for one of them.
std::string TempNameFor(const std::string& name)
{
    return "." + name + "." + RandomPart() + kTempEnd;
}

bool IsTempName(const std::string& name)
{
    const size_t end = sizeof kTempEnd - 1;
    if (name.size() < 2 + kRandomLength + 1 + end || name[0] != '.' ||
        name.compare(name.size() - end, end, kTempEnd) != 0)
        return false;
    const size_t start = name.size() - end - kRandomLength;
    if (name[start - 1] != '.')
        return false;
    for (size_t i = start; i < start + kRandomLength; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

void CloseKeepingErrno(int fd)
{
    int saved = errno;
    ::close(fd);
    errno = saved;
}

// Opens a new file of a name made by makeName in the folder; -1 when none could be made. With
// lock, the file is locked before anyone can take it for abandoned.
int CreateUniqueAt(int folder, std::string (*makeName)(const std::string&), const std::string& base, bool lock,
                   std::string& name)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = makeName(base);
        int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno != EEXIST)
                break;
            continue;
        }
        if (!lock || ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        // A sweep took it in the moment between creation and lock; it removes the file.
        ::close(fd);
    }
    name.clear();
    return -1;
}

std::string PrefixedName(const std::string& prefix)
{
    return prefix + RandomPart();
}

int OpenFolder(const std::string& folder)
{
    return PathAt(folder.empty() ? "." : folder).OpenAsFolder();
}

bool WriteAll(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

bool IsPlainName(const std::string& part)
{
    return !part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos;
}

} // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& programPath)
{
    PathAt::Options beside;
    beside.openFolder = true;
    PathAt at(MapPath(programPath), beside);
    if (!at.Ok() || !IsPlainName(at.Name()))
        return;
    int fd = at.ReleaseFolder();
    if (fd >= 0)
        Begin(fd, at.Name());
}

void AtomicFileWriter::Begin(int folderFd, const std::string& name)
{
    mFolder = folderFd;
    mName = name;
    int fd = CreateUniqueAt(mFolder, TempNameFor, name, true, mTemp);
    if (fd < 0)
        return;
    mFile = ::fdopen(fd, "wb");
    if (!mFile) {
        ::close(fd);
        ::unlinkat(mFolder, mTemp.c_str(), 0);
        mTemp.clear();
    }
}

AtomicFileWriter::~AtomicFileWriter()
{
    Discard();
    if (mFolder >= 0)
        ::close(mFolder);
}

void AtomicFileWriter::Discard()
{
    // Removed while still open, so the lock keeps a sweep from touching it meanwhile.
    if (!mTemp.empty()) {
        ::unlinkat(mFolder, mTemp.c_str(), 0);
        mTemp.clear();
    }
    if (mFile) {
        std::fclose(mFile);
        mFile = nullptr;
    }
}

bool AtomicFileWriter::Write(const void* bytes, size_t size)
{
    if (mFile && (size == 0 || std::fwrite(bytes, 1, size, mFile) == size))
        return true;
    // A caller gives up at a refused write, before any commit: its group fails here.
    if (AtomicWriteGroup* group = AtomicWriteGroup::Open())
        group->mFailed = true;
    return false;
}

bool AtomicFileWriter::Commit()
{
    AtomicWriteGroup* group = AtomicWriteGroup::Open();
    if (!mFile) {
        if (group)
            group->mFailed = true;
        return false;
    }
    bool ok = std::fflush(mFile) == 0 && !std::ferror(mFile);
    ok = ok && ::fsync(::fileno(mFile)) == 0;
    if (group) {
        if (!ok) {
            group->mFailed = true;
            Discard();
            return false;
        }
        group->Take(*this);
        return true;
    }
    // Renamed while the file is still open and locked.
    if (!ok || ::renameat(mFolder, mTemp.c_str(), mFolder, mName.c_str()) != 0) {
        Discard();
        return false;
    }
    mTemp.clear();
    std::fclose(mFile); // everything was flushed and synced above
    mFile = nullptr;
    // The rename is durable only once the folder's own entry list is on the disk.
    ::fsync(mFolder);
    return true;
}

namespace {
thread_local AtomicWriteGroup* tOpenGroup = nullptr;
}

AtomicWriteGroup::AtomicWriteGroup() : mOuter(tOpenGroup)
{
    if (!mOuter)
        tOpenGroup = this;
}

AtomicWriteGroup::~AtomicWriteGroup()
{
    Discard();
    if (tOpenGroup == this)
        tOpenGroup = nullptr;
}

AtomicWriteGroup* AtomicWriteGroup::Open()
{
    return tOpenGroup;
}

bool AtomicWriteGroup::Failed() const
{
    return mOuter ? mOuter->Failed() : mFailed;
}

void AtomicWriteGroup::Take(AtomicFileWriter& writer)
{
    // The temporary file stays open, and so locked, until its rename.
    mStaged.push_back({writer.mFolder, writer.mTemp, writer.mName, writer.mFile});
    writer.mFolder = -1;
    writer.mTemp.clear();
    writer.mFile = nullptr;
}

void AtomicWriteGroup::Discard()
{
    for (Staged& s : mStaged) {
        ::unlinkat(s.folder, s.temp.c_str(), 0);
        std::fclose(s.file);
        ::close(s.folder);
    }
    mStaged.clear();
}

bool AtomicWriteGroup::Commit()
{
    if (mOuter)
        return !Failed();
    // Closed first: later writes of this thread are written on their own again.
    if (tOpenGroup == this)
        tOpenGroup = nullptr;
    if (mFailed) {
        Discard();
        return false;
    }
    // Each old file keeps a second name (a link takes no room) until every rename is done, so
    // that a rename refused half way puts back the ones before it.
    std::vector<std::string> kept(mStaged.size());
    std::vector<bool> absent(mStaged.size());
    for (size_t i = 0; i < mStaged.size(); ++i) {
        const Staged& s = mStaged[i];
        for (int attempt = 0; attempt < kNameAttempts && kept[i].empty(); ++attempt) {
            const std::string name = TempNameFor(s.name);
            if (::linkat(s.folder, s.name.c_str(), s.folder, name.c_str(), 0) == 0)
                kept[i] = name;
            else if (errno != EEXIST) {
                absent[i] = errno == ENOENT;
                break;
            }
        }
    }
    size_t done = 0;
    while (done < mStaged.size() &&
           ::renameat(mStaged[done].folder, mStaged[done].temp.c_str(), mStaged[done].folder,
                      mStaged[done].name.c_str()) == 0)
        ++done;
    mFailed = done < mStaged.size();
    for (size_t i = mStaged.size(); i-- > 0;) {
        Staged& s = mStaged[i];
        if (mFailed && i < done) {
            if (!kept[i].empty())
                ::renameat(s.folder, kept[i].c_str(), s.folder, s.name.c_str());
            else if (absent[i])
                ::unlinkat(s.folder, s.name.c_str(), 0);
            kept[i].clear();
        }
        if (!kept[i].empty())
            ::unlinkat(s.folder, kept[i].c_str(), 0);
        if (i < done)
            s.temp.clear(); // renamed: nothing left to remove
    }
    for (Staged& s : mStaged) {
        if (!s.temp.empty())
            ::unlinkat(s.folder, s.temp.c_str(), 0);
        std::fclose(s.file);
        ::fsync(s.folder);
        ::close(s.folder);
    }
    mStaged.clear();
    return !mFailed;
}

bool WriteFileAtomically(const std::string& programPath, const void* bytes, size_t size)
{
    AtomicFileWriter writer(programPath);
    return writer.Write(bytes, size) && writer.Commit();
}

bool WriteFileAtomically(const std::string& programPath, const std::string& bytes)
{
    return WriteFileAtomically(programPath, bytes.data(), bytes.size());
}

bool WriteFileBelow(const std::string& folder, const std::string& relative, const void* bytes, size_t size)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
        size_t slash = relative.find('/', pos);
        parts.push_back(relative.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos));
        if (!IsPlainName(parts.back()))
            return false;
        if (slash == std::string::npos)
            break;
        pos = slash + 1;
    }
    int fd = OpenFolder(MapPath(folder));
    for (size_t i = 0; fd >= 0 && i + 1 < parts.size(); ++i) {
        const char* part = parts[i].c_str();
        if (::mkdirat(fd, part, 0700) != 0 && errno != EEXIST) {
            CloseKeepingErrno(fd);
            return false;
        }
        int sub = ::openat(fd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        CloseKeepingErrno(fd);
        fd = sub;
    }
    if (fd < 0)
        return false;
    AtomicFileWriter writer;
    writer.Begin(fd, parts.back());
    return writer.Write(bytes, size) && writer.Commit();
}

bool WriteNewPrivateFile(const std::string& folder, const std::string& prefix, const std::string& bytes,
                         std::string& path)
{
    path.clear();
    std::string dir = MapPath(folder);
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    int folderFd = OpenFolder(dir);
    if (folderFd < 0)
        return false;
    std::string name;
    int fd = CreateUniqueAt(folderFd, PrefixedName, prefix, false, name);
    bool ok = fd >= 0 && WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    if (fd >= 0 && !ok)
        ::unlinkat(folderFd, name.c_str(), 0);
    ::close(folderFd);
    if (ok)
        path = dir + name;
    return ok;
}

int RemoveAbandonedTemporaryFiles(const std::string& folder)
{
    int folderFd = OpenFolder(MapPath(folder));
    if (folderFd < 0)
        return 0;
    std::vector<std::string> names;
    if (DIR* dir = ::fdopendir(::dup(folderFd))) {
        while (dirent* e = ::readdir(dir))
            if (IsTempName(e->d_name))
                names.push_back(e->d_name);
        ::closedir(dir);
    }
    int removed = 0;
    for (const std::string& name : names) {
        int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat open, named;
        // A running writer holds the lock; the name must still be this very file.
        if (::fstat(fd, &open) == 0 && S_ISREG(open.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == open.st_ino &&
            named.st_dev == open.st_dev && ::unlinkat(folderFd, name.c_str(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::close(folderFd);
    return removed;
}

} // namespace plat
