#pragma once
// A regular file kept open for reading at any offset, for as long as the object lives. Reads
// copy into the caller's memory: a file shortened meanwhile gives short reads, never a fault
// (as touching a mapping past the new end would). Reads from several threads may overlap.
#include "platform/fs/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile();
    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // False (nothing open) for a missing, empty or non-regular file, or one larger than maxSize;
    // with Links::DoNotFollow also for a link at the name.
    bool Open(const std::string& programPath, uint64_t maxSize = UINT64_MAX, Links links = Links::Follow);
    void Close();
    bool IsOpen() const { return mFd >= 0; }

    // The size when opened.
    uint64_t Size() const { return mSize; }
    // Up to size bytes from offset into dst; the number read, fewer at the file's present end
    // or on a read error.
    size_t ReadAt(uint64_t offset, void* dst, size_t size) const;

private:
    int mFd = -1;
    uint64_t mSize = 0;
};

} // namespace plat
