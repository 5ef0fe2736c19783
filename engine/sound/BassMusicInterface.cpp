#include "engine/sound/BassMusicInterface.h"

namespace Kivo {

BassMusicInterface::BassMusicInterface(plat::Window* window) : mWindow(window) {}

BassMusicInterface::~BassMusicInterface() = default;

} // namespace Kivo
