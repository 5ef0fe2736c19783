// XML files are outside input: the resource manifest and anything read with XMLParser.
#include "engine/resources/XMLParser.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int fd = ::memfd_create("xml", 0);
    if (fd < 0)
        return 0;
    if (::write(fd, data, size) == ssize_t(size)) {
        Kivo::XMLParser parser;
        if (parser.Open("/proc/self/fd/" + std::to_string(fd))) {
            Kivo::XMLElement e;
            for (int i = 0; i < 100000 && parser.ReadElement(&e); ++i) {
            }
        }
    }
    ::close(fd);
    return 0;
}
