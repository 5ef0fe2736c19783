/*
 * Expands the shared code list into a table of value-name pairs and searches it front to back, so
 * a value listed twice is named after its first entry.
 */
#include "platform/dx/DxResult.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace plat {
namespace {

struct Entry {
    uint32_t value;
    const char* name;
};

#define QV_DX_ENTRY(name, value) {value, #name},
const Entry kEntries[] = {QV_DX_RESULT_CODES(QV_DX_ENTRY)};
#undef QV_DX_ENTRY

} // namespace

std::string DirectXErrorName(HRESULT hr)
{
    for (const Entry& e : kEntries)
        if (e.value == uint32_t(hr))
            return e.name;
    // Sixteen bytes hold the at most eight hex digits of a 32-bit value plus the terminator.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", unsigned(hr));
    return buf;
}

int DirectXErrorNameCount()
{
    return int(std::size(kEntries));
}

} // namespace plat
