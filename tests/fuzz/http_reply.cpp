// Server replies are outside input: any bytes, in any pieces, must parse without a fault and
// keep the body within its cap.
#include "engine/net/HTTPReplyParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the piece size, as the network would split the reply.
    size_t piece = 1 + data[0] % 64;
    Kivo::HTTPReplyParser parser(4096);
    const char* p = reinterpret_cast<const char*>(data + 1);
    size_t left = size - 1;
    while (left > 0) {
        size_t n = left < piece ? left : piece;
        if (parser.Feed(p, n))
            break;
        p += n;
        left -= n;
    }
    if (parser.Content().size() > 4096)
        __builtin_trap();
    return 0;
}
