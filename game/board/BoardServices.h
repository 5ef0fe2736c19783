#pragma once
// What the board pieces ask of the running application beyond the game's shared services
// (messages, sounds, display images): a tinted copy of a picture, and whether pictures are drawn
// in 3D. Without an application no copy is made.
#include "game/core/GameServices.h"

#include <memory>

namespace Kivo {
class Color;
class Image;
class MemoryImage;
} // namespace Kivo

namespace kx {

// Every pixel multiplied per channel by the colour; empty when no copy can be made.
std::shared_ptr<Kivo::MemoryImage> MakeTintedCopy(Kivo::Image* image, const Kivo::Color& color);
// Whether pictures reach the screen through the 3D path.
bool DrawsIn3D();

} // namespace kx
