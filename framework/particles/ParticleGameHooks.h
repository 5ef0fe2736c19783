#pragma once
// What the particle system needs of the game above it: the picture of a shape in a colour (shape
// nodes), the mask picture of a shape (mask moves) and where the amulet bar of the current amulet
// place lies (flights to the amulet place). The framework may not reach into the game, so the
// game installs these at start-up; until it does, each answers as when the game has nothing to
// offer: no picture, no mask, no amulet place.
#include <functional>
#include <string>

namespace Kivo {
class Color;
class Graphics;
} // namespace Kivo

namespace zr {
namespace graphics {

// A picture drawn on request: its size in pixels and how to draw it with its top-left corner at
// the graphics' origin. A width or height of 0 means there is nothing to draw.
struct ShapePicture {
    int width = 0;
    int height = 0;
    std::function<void(Kivo::Graphics*)> draw;
};

// The tinted picture of the shape with that id in that colour.
using ShapePictureProvider = std::function<ShapePicture(int shapeId, const Kivo::Color& color)>;
// The image resource id of the mask of the shape with that id; empty when it has none.
using ShapeMaskProvider = std::function<std::string(int shapeId)>;
// The y of the current amulet place's bar, in the coordinates of the root; false while no
// amulet place exists.
using AmuletTargetProvider = std::function<bool(float& y)>;

// An empty function puts the default back.
void SetShapePictureProvider(ShapePictureProvider provider);
void SetShapeMaskProvider(ShapeMaskProvider provider);
void SetAmuletTargetProvider(AmuletTargetProvider provider);

ShapePicture GetShapePicture(int shapeId, const Kivo::Color& color);
std::string GetShapeMask(int shapeId);
bool GetAmuletTarget(float& y);

} // namespace graphics
} // namespace zr
