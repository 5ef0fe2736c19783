#include "engine/sound/FModMusicInterface.h"

namespace Kivo {

FModMusicInterface::FModMusicInterface(plat::Window* window) : mWindow(window) {}

FModMusicInterface::~FModMusicInterface() = default;

} // namespace Kivo
