#include "platform/fs/FileStream.h"

#include "platform/fs/PathMap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace plat {
namespace {

constexpr size_t kBufferSize = 65536;

// fopen's mode as open flags and the mode fdopen takes; false for a mode fopen refuses.
bool ParseMode(const char* mode, int& flags, char (&streamMode)[3])
{
    if (!mode)
        return false;
    switch (mode[0]) {
    case 'r': flags = 0; break;
    case 'w': flags = O_CREAT | O_TRUNC; break;
    case 'a': flags = O_CREAT | O_APPEND; break;
    default: return false;
    }
    bool update = false;
    // 'b', 't', 'e' and the rest change nothing here, as with fopen; ',' starts fopen's ccs=.
    for (const char* c = mode + 1; *c && *c != ','; ++c) {
        if (*c == '+')
            update = true;
        else if (*c == 'x')
            flags |= O_EXCL;
    }
    flags |= update ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    streamMode[0] = mode[0];
    streamMode[1] = update ? '+' : '\0';
    streamMode[2] = '\0';
    return true;
}

// The regular file opened with flags, or -1. The open does not wait (a FIFO without a writer or
// reader, a device); what it opened must be a regular file, then it blocks as usual.
int OpenRegular(const std::string& programPath, int flags)
{
    int fd = ::open(MapPath(programPath).c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, flags & O_APPEND) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::FILE* OpenFileStream(const std::string& programPath, const char* mode)
{
    int flags = 0;
    char streamMode[3];
    if (!ParseMode(mode, flags, streamMode))
        return nullptr;
    int fd = OpenRegular(programPath, flags);
    if (fd < 0)
        return nullptr;
    std::FILE* f = ::fdopen(fd, streamMode);
    if (!f)
        ::close(fd);
    return f;
}

FileInputStream::FileInputStream(const std::string& programPath) : std::istream(nullptr)
{
    mBuffer.fd = OpenRegular(programPath, O_RDONLY);
    rdbuf(&mBuffer);
    if (mBuffer.fd < 0)
        setstate(std::ios::failbit);
    else
        mBuffer.bytes.reset(new char[kBufferSize]);
}

FileInputStream::~FileInputStream()
{
    if (mBuffer.fd >= 0)
        ::close(mBuffer.fd);
}

FileInputStream::Buffer::int_type FileInputStream::Buffer::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (fd < 0)
        return traits_type::eof();
    ssize_t n;
    do
        n = ::read(fd, bytes.get(), kBufferSize);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return traits_type::eof();
    setg(bytes.get(), bytes.get(), bytes.get() + n);
    return traits_type::to_int_type(*gptr());
}

bool RedirectStream(std::FILE* stream, const std::string& programPath)
{
    const int target = stream ? ::fileno(stream) : -1;
    if (target < 0)
        return false;
    const int fd = OpenRegular(programPath, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
        return false;
    std::fflush(stream);
    // The stream's own descriptor now names the file: the stream (and a child that inherits the
    // descriptor) writes there.
    const bool moved = ::dup2(fd, target) >= 0;
    ::close(fd);
    if (moved)
        std::clearerr(stream);
    return moved;
}

} // namespace plat
