// Archive directories are outside input: the header and directory of main.pak.
// The fuzzer's bytes are the descrambled layout; every entry found is read whole.
#include "engine/core/PakInterface.h"

#include "FuzzFile.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    for (char& c : bytes)
        c = char(uint8_t(c) ^ PakArchiveKey());
    FuzzFile file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    PakInterface pak;
    if (!file.Ok() || !pak.AddArchive(file.Path()))
        return 0;
    char buf[256];
    for (const auto& [key, entry] : pak.GetEntries()) {
        PakFileHandle* h = pak.OpenEntry(entry);
        while (pak.Read(buf, 1, sizeof buf, h) > 0) { }
        pak.Seek(h, -3, SEEK_END);
        while (pak.GetLine(buf, sizeof buf, h)) { }
        pak.Close(h);
    }
    return 0;
}
