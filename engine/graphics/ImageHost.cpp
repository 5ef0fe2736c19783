/*
 * Holds the process-wide image host in an atomic pointer, which stays null until SetGlobal
 * installs one.
 */
#include "engine/graphics/ImageHost.h"

#include <atomic>

namespace Kivo {

namespace {
std::atomic<ImageHost*> gHost{nullptr};
}

ImageHost* ImageHost::GetGlobal()
{
    return gHost.load();
}
void ImageHost::SetGlobal(ImageHost* host)
{
    gHost.store(host);
}

} // namespace Kivo
