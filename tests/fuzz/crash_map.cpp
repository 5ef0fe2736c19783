// A linker map file in the working folder is outside input: any bytes must decorate a report
// without a fault.
#include "engine/app/CrashReporter.h"

#include <cstddef>
#include <cstdint>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream map(std::string(reinterpret_cast<const char*>(data), size));
    std::string report = "Exception: Access Violation (code 0xc0000005) at address 00401010 in thread 1\r\n"
                         "Module: game\r\nLogical Address: 0001:00001010\r\n\r\n"
                         "0012FF00 00401010 0001:00001010 game\r\n0001:10";
    Kivo::CrashReporter::DecorateWithMap(report, map);
    return 0;
}
