// Clipboard and text-input bytes are outside input.
#include "platform/text/CodePage.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string s(reinterpret_cast<const char*>(data), size);
    std::string n = plat::Utf8ToCodePage(s);
    // Converting and converting back must be stable: a second pass through UTF-8 must give the
    // same code-page bytes, or the run traps.
    if (plat::Utf8ToCodePage(plat::CodePageToUtf8(n)) != n)
        __builtin_trap();
    return 0;
}
