// Archive directories are outside input: the header and directory of main.pak.
// The fuzzer's bytes are the descrambled layout; every entry found is read whole.
#include "engine/resources/PakInterface.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int fd = ::memfd_create("pak", 0);
    if (fd < 0)
        return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    for (char& c : bytes)
        c = char(uint8_t(c) ^ PakArchiveKey());
    if (::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size())) {
        PakInterface pak;
        std::string path = "/proc/self/fd/" + std::to_string(fd);
        if (pak.AddArchive(path)) {
            char buf[256];
            for (const auto& [key, entry] : pak.GetEntries()) {
                PakFileHandle* h = pak.Open(key.c_str(), "rb");
                if (!h)
                    continue; // a stored name with a NUL byte cannot be asked for
                while (pak.Read(buf, 1, sizeof buf, h) > 0) {
                }
                pak.Seek(h, -3, SEEK_END);
                while (pak.GetLine(buf, sizeof buf, h)) {
                }
                pak.Close(h);
            }
        }
    }
    ::close(fd);
    return 0;
}
