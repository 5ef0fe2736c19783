#pragma once
// A whole regular file mapped read-only into memory for as long as the object lives.
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Maps the file; false (nothing mapped) for a missing, empty or non-regular file, or one
    // larger than maxSize.
    bool Open(const std::string& programPath, uint64_t maxSize = SIZE_MAX);
    void Close();

    const uint8_t* Data() const { return mData; }
    size_t Size() const { return mSize; }

private:
    const uint8_t* mData = nullptr;
    size_t mSize = 0;
};

} // namespace plat
