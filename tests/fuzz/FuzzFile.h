#pragma once
// The fuzzer's bytes as a file with a path (an anonymous memory file), for readers that
// open files by name.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

class FuzzFile {
public:
    FuzzFile(const uint8_t* data, size_t size)
    {
        mFd = ::memfd_create("fuzz", 0);
        if (mFd >= 0 && ::write(mFd, data, size) != ssize_t(size)) {
            ::close(mFd);
            mFd = -1;
        }
    }
    ~FuzzFile()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    bool Ok() const { return mFd >= 0; }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(mFd); }

private:
    int mFd = -1;
};
