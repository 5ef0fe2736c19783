#pragma once
// Buffered byte reads from an open archive file (binary data: no carriage return is
// dropped, unlike PakFGetc).
#include "engine/core/PakInterface.h"

#include <cstddef>
#include <cstdint>

class PakReader {
public:
    explicit PakReader(PFILE* file) : mFile(file) { }

    // The next byte, or -1 at the end.
    int Get()
    {
        if (mPos == mLen) {
            mLen = PakFRead(mBuf, 1, sizeof mBuf, mFile);
            mPos = 0;
            if (mLen == 0)
                return -1;
        }
        return mBuf[mPos++];
    }
    // Exactly n bytes, or false.
    bool Read(void* dst, size_t n);
    bool Skip(size_t n);
    // A little-endian 16-bit value, or -1 at the end.
    int Get16()
    {
        int lo = Get(), hi = Get();
        return (lo < 0 || hi < 0) ? -1 : lo | hi << 8;
    }

private:
    PFILE* mFile;
    uint8_t mBuf[4096];
    size_t mPos = 0;
    size_t mLen = 0;
};
