/*
 * Maps a whole regular file read-only and private into memory and owns that mapping until Close,
 * destruction or a move; a moved-from object holds nothing, so it unmaps nothing.
 */
#include "platform/fs/MappedFile.h"

#include "platform/fs/PathMap.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace plat {

MappedFile::~MappedFile()
{
    Close();
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : mData(std::exchange(other.mData, nullptr)), mSize(std::exchange(other.mSize, 0))
{
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    // Without this check a self-move would unmap the data and then keep the stale pointer.
    if (this != &other) {
        Close();
        mData = std::exchange(other.mData, nullptr);
        mSize = std::exchange(other.mSize, 0);
    }
    return *this;
}

bool MappedFile::Open(const std::string& programPath, uint64_t maxSize)
{
    // A failed Open leaves nothing mapped, not the earlier file.
    Close();
    int fd = ::open(MapPath(programPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // Zero length is refused because mmap rejects it.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || uint64_t(st.st_size) > maxSize) {
        ::close(fd);
        return false;
    }
    void* map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return false;
    mData = static_cast<const uint8_t*>(map);
    mSize = size_t(st.st_size);
    return true;
}

void MappedFile::Close()
{
    if (mData)
        ::munmap(const_cast<uint8_t*>(mData), mSize);
    mData = nullptr;
    mSize = 0;
}

} // namespace plat
