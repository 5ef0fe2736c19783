// Server replies of any size, received in pieces as the transfer receives them, with the real
// body cap: whatever the server sends, parsing costs time in proportion to it and the body
// stays within its cap. Run with large inputs and a short time per input (see .options).
#include "engine/net/HTTPReplyParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Kivo::HTTPReplyParser parser;
    const char* p = reinterpret_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        const size_t n = left < 256 ? left : 256;
        if (parser.Feed(p, n))
            break;
        p += n;
        left -= n;
    }
    if (parser.Content().size() > Kivo::HTTPReplyParser::kMaxContent)
        __builtin_trap();
    return 0;
}
