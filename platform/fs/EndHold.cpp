/*
 * Keeps one atomic count of live holds: each hold adds one when made and takes it away when
 * destroyed.
 */
#include "platform/fs/EndHold.h"

#include <atomic>

namespace plat {
namespace {

std::atomic<int> gHolds{0};

} // namespace

ProcessEndHold::ProcessEndHold()
{
    ++gHolds;
}

ProcessEndHold::~ProcessEndHold()
{
    --gHolds;
}

int ProcessEndHolds()
{
    return gHolds;
}

} // namespace plat
