/*
 * Keeps the installed WidgetHost in one atomic pointer that GetGlobal loads and SetGlobal
 * replaces.
 */
#include "engine/widgets/WidgetHost.h"

#include <atomic>

namespace Kivo {
namespace {

std::atomic<WidgetHost*> sWidgetHost{nullptr};

} // namespace

WidgetHost* WidgetHost::GetGlobal()
{
    return sWidgetHost.load();
}

void WidgetHost::SetGlobal(WidgetHost* host)
{
    sWidgetHost.store(host);
}

} // namespace Kivo
