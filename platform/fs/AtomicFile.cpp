#include "platform/fs/AtomicFile.h"

#include "platform/fs/PathMap.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace plat {
namespace {

constexpr int kNameAttempts = 16;

// Twelve characters a guesser cannot predict.
std::string RandomPart()
{
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char raw[12];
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

// Opens a new file folder/prefix + random + suffix; -1 when none could be made.
int CreateUnique(const std::string& folder, const std::string& prefix, const std::string& suffix, std::string& path)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        path = folder + prefix + RandomPart() + suffix;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    path.clear();
    return -1;
}

// The folder part of a mapped path, ending in '/' (empty for the working folder).
std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool SyncFolder(const std::string& folder)
{
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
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

} // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& programPath) : mTarget(MapPath(programPath))
{
    const std::string folder = FolderOf(mTarget);
    const std::string name = mTarget.substr(folder.size());
    if (name.empty())
        return;
    // Hidden, and ending in ".tmp": no listing of the folder's own files takes it for one of them.
    int fd = CreateUnique(folder, "." + name + ".", ".tmp", mTemp);
    if (fd < 0)
        return;
    mFile = ::fdopen(fd, "wb");
    if (!mFile) {
        ::close(fd);
        ::unlink(mTemp.c_str());
        mTemp.clear();
    }
}

AtomicFileWriter::~AtomicFileWriter()
{
    Discard();
}

void AtomicFileWriter::Discard()
{
    if (mFile) {
        std::fclose(mFile);
        mFile = nullptr;
    }
    if (!mTemp.empty()) {
        ::unlink(mTemp.c_str());
        mTemp.clear();
    }
}

bool AtomicFileWriter::Write(const void* bytes, size_t size)
{
    return mFile && (size == 0 || std::fwrite(bytes, 1, size, mFile) == size);
}

bool AtomicFileWriter::Commit()
{
    if (!mFile)
        return false;
    bool ok = std::fflush(mFile) == 0 && !std::ferror(mFile);
    ok = ok && ::fsync(::fileno(mFile)) == 0;
    ok = std::fclose(mFile) == 0 && ok;
    mFile = nullptr;
    if (!ok || ::rename(mTemp.c_str(), mTarget.c_str()) != 0) {
        Discard();
        return false;
    }
    mTemp.clear();
    // The rename is durable only once the folder's own entry list is on the disk.
    SyncFolder(FolderOf(mTarget));
    return true;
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

bool WriteNewPrivateFile(const std::string& folder, const std::string& prefix, const std::string& bytes,
                         std::string& path)
{
    std::string dir = MapPath(folder);
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    int fd = CreateUnique(dir, prefix, std::string(), path);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(path.c_str());
        path.clear();
    }
    return ok;
}

} // namespace plat
