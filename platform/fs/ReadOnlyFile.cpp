/*
 * Keeps one mapped file open by descriptor and reads it with pread at absolute offsets. Because no
 * shared file position is used, concurrent ReadAt calls do not disturb one another. Open checks
 * the opened descriptor itself, so type and size refer to the very file opened.
 */
#include "platform/fs/ReadOnlyFile.h"

#include "platform/fs/PathAt.h"
#include "platform/fs/PathMap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace plat {

ReadOnlyFile::~ReadOnlyFile()
{
    Close();
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : mFd(std::exchange(other.mFd, -1)), mSize(std::exchange(other.mSize, 0))
{
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept
{
    // Without this check, a self-move would close the descriptor it is about to keep.
    if (this != &other) {
        Close();
        mFd = std::exchange(other.mFd, -1);
        mSize = std::exchange(other.mSize, 0);
    }
    return *this;
}

bool ReadOnlyFile::Open(const std::string& programPath, uint64_t maxSize, Links links)
{
    Close();
    // O_NONBLOCK keeps opening a FIFO from waiting for a writer; the S_ISREG check below then
    // refuses it.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == Links::DoNotFollow ? O_NOFOLLOW : 0);
    const int fd = PathAt(MapPath(programPath)).Open(flags);
    if (fd < 0)
        return false;
    struct stat st;
    // Empty files are refused too, so an open file always has Size() of at least 1.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || uint64_t(st.st_size) > maxSize) {
        ::close(fd);
        return false;
    }
    mFd = fd;
    mSize = uint64_t(st.st_size);
    return true;
}

void ReadOnlyFile::Close()
{
    if (mFd >= 0)
        ::close(mFd);
    mFd = -1;
    mSize = 0;
}

size_t ReadOnlyFile::ReadAt(uint64_t offset, void* dst, size_t size) const
{
    char* out = static_cast<char*>(dst);
    size_t done = 0;
    // Offsets past INT64_MAX would turn negative as off_t, so reading stops there.
    while (mFd >= 0 && done < size && offset + done <= uint64_t(INT64_MAX)) {
        ssize_t n = ::pread(mFd, out + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero return is the file's present end; a failure other than EINTR ends the read short.
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}

} // namespace plat
