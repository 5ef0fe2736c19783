#pragma once
// How framework handles reach the engine's resources: one global resource manager, which the
// game sets at start-up, and the two look-ups by resource id. A look-up before the global is
// set raises std::logic_error; an unknown id gives null.
#include <string>

namespace Kivo {
class Font;
class Image;
class ResourceManager;
} // namespace Kivo

namespace zr {
namespace gui {

extern Kivo::ResourceManager* g_ResourceManager;

// The image of a loaded image resource (owned by the resource manager), or null.
Kivo::Image* FindImageById(const std::string& id);
// The font of a loaded font resource (owned by the resource manager), or null.
Kivo::Font* FindFontById(const std::string& id);

} // namespace gui
} // namespace zr
