#include "framework/gui/ResourceAccess.h"

#include "engine/resources/ResourceManager.h"

#include <stdexcept>

namespace zr {
namespace gui {

Kivo::ResourceManager* g_ResourceManager = nullptr;

namespace {

Kivo::ResourceManager& Manager()
{
    if (!g_ResourceManager)
        throw std::logic_error("Global variable \"zr:gui::g_ResourceManager\" is not initialized!");
    return *g_ResourceManager;
}

} // namespace

Kivo::Image* FindImageById(const std::string& id)
{
    // The manager keeps its own reference; this one only carries the pointer out.
    Kivo::SharedImageHandle handle = Manager().FindImage(id);
    return handle.GetImage();
}

Kivo::Font* FindFontById(const std::string& id)
{
    return Manager().GetFont(id);
}

} // namespace gui
} // namespace zr
