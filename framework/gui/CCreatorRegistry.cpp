#include "framework/gui/CCreatorRegistry.h"

#include "framework/gui/CImageWidget.h"
#include "framework/gui/CLuaWindow.h"

#include <stdexcept>

namespace zr {
namespace gui {

void CCreatorRegistry::Register(const CreatorFunction& creator, const std::string& keyword)
{
    if (mCreators.count(keyword))
        throw std::runtime_error("Trying to register creator on keyword \"" + keyword + "\" twice!");
    if (creator)
        mCreators.emplace(keyword, creator);
}

std::shared_ptr<CBaseWidget> CCreatorRegistry::Create(const CLoader::CTemplate* t) const
{
    if (!t)
        return nullptr;
    auto it = mCreators.find(t->Name());
    return it == mCreators.end() ? nullptr : it->second(t);
}

void CCreatorRegistry::RegisterStandardCreators()
{
    Register(&CreateWidget<CImageWidget>, "image_widget");
    // A Lua window made from a template has no machine until its "lua" attribute names one.
    Register([](const CLoader::CTemplate* t) -> std::shared_ptr<CBaseWidget> {
        return std::make_shared<CLuaWindow>(t, nullptr);
    }, "lua_window");
}

CCreatorRegistrar::CCreatorRegistrar(const CreatorFunction& creator, const std::string& keyword)
{
    CCreatorRegistry::Instance().Register(creator, keyword);
}

} // namespace gui
} // namespace zr
