/*
 * Keeps the one global FontHost pointer in an atomic that SetGlobal replaces.
 */
#include "engine/graphics/FontHost.h"

#include <atomic>

namespace Kivo {

namespace {
std::atomic<FontHost*> gFontHost{nullptr};
}

FontHost* FontHost::GetGlobal()
{
    return gFontHost.load();
}

void FontHost::SetGlobal(FontHost* host)
{
    gFontHost.store(host);
}

} // namespace Kivo
