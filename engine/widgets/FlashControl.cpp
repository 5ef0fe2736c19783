/*
 * Answers null on every call, so widgets run without a player.
 */
#include "engine/widgets/FlashControl.h"

namespace Kivo {

std::unique_ptr<FlashControl> FlashControl::CreateSystem()
{
    return nullptr;
}

} // namespace Kivo
