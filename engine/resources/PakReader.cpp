/*
 * Read empties the buffer before going to the file; Skip consumes bytes through Get.
 */
#include "engine/resources/PakReader.h"

#include <algorithm>
#include <cstring>

bool PakReader::Read(void* dst, size_t n)
{
    uint8_t* out = static_cast<uint8_t*>(dst);
    // With 10 bytes buffered and 30 asked for, 10 are copied and 20 are read directly.
    size_t buffered = std::min(n, mLen - mPos);
    std::memcpy(out, mBuf + mPos, buffered);
    mPos += buffered;
    n -= buffered;
    // Large reads go straight to the destination.
    return n == 0 || PakFRead(out + buffered, 1, n, mFile) == n;
}

bool PakReader::Skip(size_t n)
{
    while (n > 0) {
        if (Get() < 0)
            return false;
        --n;
    }
    return true;
}
